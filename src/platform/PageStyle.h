#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/DeviceContext.h"

namespace kestrova {

// How the report page looks on every device: the faces and sizes of its
// fonts, the size of the logo and the pens of the plots. The page drawing
// asks for fonts and pens by FontId and PenId; each device makes them from
// these tables.

// --- Fonts -----------------------------------------------------------------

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
constexpr int FontCharHeight(int size, int dpi) {
  return size * dpi / 720;
}
constexpr int FontCharHeight(FontId font, int dpi) {
  return FontCharHeight(kPageFonts[static_cast<std::size_t>(font)].size, dpi);
}

// --- The logo ----------------------------------------------------------------

// 4037 x 1476 pixels, drawn at half its pixel size in page units and
// centred, on paper and in print preview only.
inline constexpr int kLogoPixelWidth = 4037;
inline constexpr int kLogoPixelHeight = 1476;

// --- Pens ----------------------------------------------------------------------

struct PenColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const PenColour&) const = default;
};

// A pen's colour and width in page units. Width 0 is the device's thinnest
// line; every device draws each pen at least one of its pixels wide.
struct PenStyle {
  PenColour colour;
  int width = 0;
  bool operator==(const PenStyle&) const = default;
};

// On paper (a printer, print preview, an exported PDF) the frame and grid
// are black and the curve is five times as wide as on the screen, where a
// grey grid keeps the one-pixel curve readable.
constexpr PenStyle PagePen(PenId pen, bool printing) {
  switch (pen) {
    case PenId::kBox:
      return {{0, 0, 0}, 0};
    case PenId::kFrame:
      return printing ? PenStyle{{0, 0, 0}, 1} : PenStyle{{192, 192, 192}, 1};
    case PenId::kCurve:
      return {{0, 0, 0}, printing ? 5 : 1};
    case PenId::kAnalyzer:
      return {{250, 10, 10}, 2};
    case PenId::kFrontEnd:
      return {{10, 10, 250}, 2};
    // The check's overlay stays lighter than the curve on both, so that the
    // curve reads first; on paper the band is a light grey a black-and-white
    // printer can show.
    case PenId::kPhase:
      return {{150, 0, 150}, 1};
    case PenId::kBand:
      return printing ? PenStyle{{200, 200, 200}, 0} : PenStyle{{170, 225, 170}, 0};
  }
  return {{0, 0, 0}, 0};
}

}  // namespace kestrova
