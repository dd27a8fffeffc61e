#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/DeviceContext.h"
#include "report/CKestrovaDoc.h"
#include "view/IdentificationTexts.h"
#include "view/PlotDrawing.h"

namespace kestrova {

// --- The page --------------------------------------------------------------
//
// One logical unit is a thousandth of an inch; x grows to the right and y
// upwards. The page's top-left corner is (0, 0), so everything on the page
// has negative y: a US Letter sheet of 8500 x 11000 units. Every device
// (screen, print preview, printer, PDF, PNG, the display list) maps these
// units onto its own, so one drawing routine serves them all.
//
// Worked example: the text box of a data-logger page, (500, -600) to
// (7500, -3100), starts half an inch from the left edge and 0.6 inch from
// the top, and is seven inches wide and 2.5 inches high.
inline constexpr int kPageWidth = 8500;
inline constexpr int kPageHeight = 11000;

// The title drawn on every single-report page.
inline constexpr const char* kPageTitle = "Tovrane Joint Report";

// --- Fonts -----------------------------------------------------------------

// How the platform creates each font of FontId.
struct PageFontStyle {
  const char* face;
  int size;  // tenths of a point, relative to the screen
  bool bold;
};
inline constexpr std::array<PageFontStyle, kFontCount> kPageFonts{{
    {"Courier New", 1000, false},  // text
    {"Courier New", 600, false},   // small
    {"Arial", 1600, true},         // title
    {"Courier New", 1400, true},   // controller lines
    {"Courier New", 700, false},   // controller small
    {"Arial", 1600, true},         // controller title
    {"Courier New", 800, false},   // four-up lines
    {"Courier New", 1300, true},   // controller lines, narrow
}};

// The character height in page-sized logical units of a font of `size`
// tenths of a point on a screen of `dpi` dots per inch: size x dpi / 720,
// truncated (133 for the text font at 96 dpi, 166 at 120 dpi). The
// metrics measured on the font so made are used unchanged on paper too,
// which is why a 120 dpi screen prints everything a quarter larger.
int FontCharHeight(int size, int dpi);
inline int FontCharHeight(FontId font, int dpi) {
  return FontCharHeight(kPageFonts[static_cast<std::size_t>(font)].size, dpi);
}

// --- What a page shows besides the report lines ------------------------------

// The equipment text under the report box: bytes 11 to 51 of the record
// (at most 41 characters) up to the first NUL, the first byte pair
// 0xFE 0xFF becoming " \xA9" (a blank and the copyright sign). Empty when
// the record is shorter.
std::string EquipmentText(const CKestrovaDoc& doc);

// The file line above the report box: the full path, or the file name when
// the path is longer than 120 characters. Windows-1252.
std::string FileLine(const CKestrovaDoc& doc);

// The three plot boxes of the data-logger and analyzer pages, top to
// bottom, each shrunk by the text font's metrics to leave room for the
// pressure labels on the left and the title and time labels above and
// below.
std::array<PageRect, 3> DataLoggerPlotRects(const FontMetrics& text);

// The logo: 4037 x 1476 pixels, drawn at half its pixel size in page units
// and centred, on paper and in print preview only.
inline constexpr int kLogoPixelWidth = 4037;
inline constexpr int kLogoPixelHeight = 1476;

// --- Drawing -----------------------------------------------------------------

// What the view does with its scroll area and caption after a paint.
enum class PageOutcome {
  kAnalyzer,  // the analyzer page: leave both as they are
  kNoReport,  // scroll size 0 x 0, caption kApplicationTitle
  kReport,    // scroll size kPageWidth x kPageHeight, the usual caption
};

// Draws the loaded report as one page. Nothing is cached: every paint and
// every printed page draws anew from the document.
class ReportPage {
 public:
  // `version` is the program's version text for the identification lines.
  explicit ReportPage(const std::string& version);

  PageOutcome Draw(const CKestrovaDoc& doc, DeviceContext& dc) const;

  // The four-reports-per-page layout of machine-controller reports: while
  // it is set (four-up printing is running), controller reports are drawn
  // by it instead of the controller page, with the text font selected.
  std::function<void(const CKestrovaDoc&, DeviceContext&)> fourUpLayout;

 private:
  void DrawDataLoggerPage(const CKestrovaDoc& doc, DeviceContext& dc, const std::array<PlotKind, 3>& plots,
                          const PlotUnit& unit) const;
  void DrawControllerPage(const CKestrovaDoc& doc, DeviceContext& dc) const;
  void DrawAnalyzerPage(const CKestrovaDoc& doc, DeviceContext& dc) const;
  // The boxes of the data-logger and analyzer pages; answers the plot rectangles.
  std::array<PageRect, 3> DrawBoxes(DeviceContext& dc) const;
  void DrawHeader(const CKestrovaDoc& doc, DeviceContext& dc, int bottom) const;
  void DrawDataLoggerLines(const CKestrovaDoc& doc, DeviceContext& dc) const;

  IdentificationTexts texts_;
};

}  // namespace kestrova
