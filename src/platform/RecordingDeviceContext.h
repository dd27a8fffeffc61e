#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceContext.h"

namespace kestrova {

// A device that draws nothing and writes down what is drawn on it, as the
// display list of `kestrova-cli render --display-list` and of the page
// tests: page units throughout, one primitive a line.
//
//   metrics FONT CW CH       one per font, in FontId order, before anything else
//   rect L T R B
//   line X1 Y1 X2 Y2 PEN     from the current position (MoveTo, LineTo)
//   text X Y FONT "TEXT"     UTF-8, a quote inside the text doubled
//   bitmap X Y W H           the logo
//
// FONT is one of text, small, title, controller-lines, controller-small,
// controller-title, four-up, controller-lines-narrow; PEN one of box,
// frame, curve, analyzer, front-end. Font and pen selections and the text
// background leave no line of their own: each primitive names what it was
// drawn with.
//
// TextWidth is a fixed rule, so that centred texts land on positions a
// test can work out by hand:
//   - the Courier fonts are monospaced: cw x the number of characters;
//   - the two title fonts (proportional on a real device) count every
//     character as 11/20 of ch, the average advance of a bold sans-serif
//     face's mixed-case text: number of characters x ch x 11 / 20,
//     truncated.
// Text is Windows-1252, one byte a character.
class RecordingDeviceContext final : public DeviceContext {
 public:
  RecordingDeviceContext(const FontTable& fonts, bool printing);

  FontId SelectFont(FontId font) override;
  PenId SelectPen(PenId pen) override;
  const FontTable& Fonts() const override { return fonts_; }
  void TextOut(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void DrawLogo(int x, int y, int width, int height) override;
  void SetTransparentText(bool transparent) override { transparent_ = transparent; }
  bool IsPrinting() const override { return printing_; }

  // The primitives drawn so far, without the metrics lines.
  const std::vector<std::string>& Primitives() const { return primitives_; }
  // The whole display list: the metrics lines, then the primitives, each
  // line ending in "\n".
  std::string DisplayList() const;

  bool TransparentText() const { return transparent_; }
  FontId CurrentFont() const { return font_; }

 private:
  FontTable fonts_;
  bool printing_;
  FontId font_ = FontId::kText;
  PenId pen_ = PenId::kBox;
  bool transparent_ = false;
  int x_ = 0;
  int y_ = 0;
  std::vector<std::string> primitives_;
};

// The metrics of the fonts the program ships with (fonts-liberation) on a
// 96 dpi screen, as QtPageFonts(96) measures them: the font table of
// `kestrova-cli render --display-list`, so that the list places its text
// where the screen, a PNG and a PDF put it. Each font's pixel size is its
// nominal height, size x 96 / 720 (133, 80, 213, 186, 93, 213, 106, 173);
// the measurement scales the faces' 2048-unit em to it and rounds each
// part: ch is ascent + descent + line gap, cw the widest advance.
//   Liberation Mono (regular and bold): ascent 1705, descent 615, no gap,
//   every advance 1229 - text 111 + 40 = 151, cw 80.
//   Liberation Sans Bold: ascent 1854, descent 434, gap 67, widest 2283 -
//   title 193 + 45 + 7 = 245, cw 237.
// tests/app checks the table against what QtPageFonts measures on the
// shipped fonts, so that a new font package cannot part them unnoticed.
inline constexpr FontTable kShippedFontMetrics96{{
    {80, 151},   // text: Liberation Mono 133 px
    {48, 91},    // small: 80 px
    {237, 245},  // title: Liberation Sans Bold 213 px
    {112, 211},  // controller lines: Liberation Mono Bold 186 px
    {56, 105},   // controller small: 93 px
    {237, 245},  // controller title: Liberation Sans Bold 213 px
    {64, 120},   // four-up: 106 px
    {104, 196},  // controller lines, narrow: Liberation Mono Bold 173 px
}};

// The names of the display list.
std::string_view FontName(FontId font);
std::string_view PenName(PenId pen);

}  // namespace kestrova
