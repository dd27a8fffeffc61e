#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace kestrova {

// The fonts of the report page. Sizes are in tenths of a point relative to
// the screen; the metrics are measured once on the screen and used
// unchanged as page units on every device.
enum class FontId : int {
  kText = 0,                   // "Courier New" 1000: report lines, plot labels
  kSmall = 1,                  // "Courier New" 600: file line, equipment and identification texts
  kTitle = 2,                  // "Arial Bold" 1600: data-logger page title
  kControllerLines = 3,        // "Courier New Bold" 1400: "Zvk KE" report lines
  kControllerSmall = 4,        // "Courier New" 700
  kControllerTitle = 5,        // "Arial Bold" 1600
  kFourUp = 6,                 // "Courier New" 800
  kControllerLinesNarrow = 7,  // "Courier New Bold" 1300: "Zvk UZ" report lines
};
inline constexpr std::size_t kFontCount = 8;

// The pens: the device's own pen (boxes), and the pens of the plots, whose
// colours and widths depend on whether the device prints.
enum class PenId : int {
  kBox = 0,
  kFrame = 1,  // plot frames and grid lines
  kCurve = 2,
  kAnalyzer = 3,
  kFrontEnd = 4,
  kPhase = 5,  // the check's phase boundaries on a plot
  kBand = 6,   // the check's pressure band, drawn as close hatching
};

// cw: the maximum character width; ch: the height plus the external
// leading; both in page units.
struct FontMetrics {
  int cw = 0;
  int ch = 0;
  bool operator==(const FontMetrics&) const = default;
};
using FontTable = std::array<FontMetrics, kFontCount>;

// Where a page is drawn: the screen, a printer or print preview, a PDF or
// PNG file, or a recording for tests. Page units are thousandths of an
// inch, x to the right, y upwards; the page lies at negative y. Text is
// Windows-1252 and is placed by the top-left corner of its first
// character cell.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;

  // Each answers what was selected before, to be selected again.
  virtual FontId SelectFont(FontId font) = 0;
  virtual PenId SelectPen(PenId pen) = 0;
  // The screen-measured metrics of each font.
  virtual const FontTable& Fonts() const = 0;

  virtual void TextOut(int x, int y, const std::string& text) = 0;
  // The width of `text` in the current font, in page units, as the
  // device measures it.
  virtual int TextWidth(const std::string& text) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // An outline with the current pen (and the device's current brush).
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  // The logo, stretched into width x height page units at (x, y).
  virtual void DrawLogo(int x, int y, int width, int height) = 0;
  // Text drawn with a transparent background (the analyzer page) or the
  // default opaque one.
  virtual void SetTransparentText(bool transparent) = 0;
  // A printer or print preview (logo on, black plot pens).
  virtual bool IsPrinting() const = 0;
};

}  // namespace kestrova
