#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/DeviceContext.h"
#include "platform/PageStyle.h"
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

// The logo with its top edge at `top`, centred, when the device prints
// (paper, print preview, an exported PDF); never on the screen.
void DrawPageLogo(DeviceContext& dc, int top);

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

  // What a check adds to the summary plot of a data-logger page, asked for
  // at every drawing of a page (a multi-report job draws other reports than
  // the shown one) with whether the device prints. Nothing, or no source,
  // leaves the page as it always was.
  using OverlaySource = std::function<std::optional<PlotOverlay>(const CKestrovaDoc& doc, bool printing)>;
  void SetOverlaySource(OverlaySource source) { overlaySource_ = std::move(source); }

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
  OverlaySource overlaySource_;
};

}  // namespace kestrova
