#pragma once

#include <QFont>
#include <QImage>

#include <array>

#include "platform/DeviceContext.h"

namespace kestrova {

// The eight fonts of the report page, made once for a screen of `screenDpi`
// dots per inch, with their metrics measured on them once. The faces stand
// in, metric for metric, for the page's own: "Courier New" is drawn with
// Liberation Mono and "Arial" with Liberation Sans. Each font's pixel size
// is its character height in page units (size x dpi / 720), so a painter
// that maps page units to the device draws it at the size the page means.
class QtPageFonts {
 public:
  explicit QtPageFonts(int screenDpi);

  const QFont& Font(FontId id) const { return fonts_[static_cast<std::size_t>(id)]; }
  // cw: the widest character; ch: the line height (ascent + descent) plus
  // the external leading, both in page units.
  const FontTable& Metrics() const { return metrics_; }
  int ScreenDpi() const { return screenDpi_; }

  // The family that stands in for a face of the page.
  static QString FamilyFor(const char* face);

 private:
  int screenDpi_;
  std::array<QFont, kFontCount> fonts_;
  FontTable metrics_{};
};

// The logo drawn on paper: a monochrome picture of 4037 x 1476 pixels.
const QImage& LogoBitmap();

}  // namespace kestrova
