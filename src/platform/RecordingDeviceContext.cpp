#include "platform/RecordingDeviceContext.h"

#include "platform/TextEncoding.h"

namespace kestrova {

std::string_view FontName(FontId font) {
  switch (font) {
    case FontId::kText:
      return "text";
    case FontId::kSmall:
      return "small";
    case FontId::kTitle:
      return "title";
    case FontId::kControllerLines:
      return "controller-lines";
    case FontId::kControllerSmall:
      return "controller-small";
    case FontId::kControllerTitle:
      return "controller-title";
    case FontId::kFourUp:
      return "four-up";
    case FontId::kControllerLinesNarrow:
      return "controller-lines-narrow";
  }
  return "text";
}

std::string_view PenName(PenId pen) {
  switch (pen) {
    case PenId::kBox:
      return "box";
    case PenId::kFrame:
      return "frame";
    case PenId::kCurve:
      return "curve";
    case PenId::kAnalyzer:
      return "analyzer";
    case PenId::kFrontEnd:
      return "front-end";
    case PenId::kPhase:
      return "phase";
    case PenId::kBand:
      return "band";
  }
  return "box";
}

RecordingDeviceContext::RecordingDeviceContext(const FontTable& fonts, bool printing)
    : fonts_(fonts), printing_(printing) {}

FontId RecordingDeviceContext::SelectFont(FontId font) {
  const FontId previous = font_;
  font_ = font;
  return previous;
}

PenId RecordingDeviceContext::SelectPen(PenId pen) {
  const PenId previous = pen_;
  pen_ = pen;
  return previous;
}

void RecordingDeviceContext::TextOut(int x, int y, const std::string& text) {
  std::string quoted;
  for (const char c : Cp1252ToUtf8(text)) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  primitives_.push_back("text " + std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::string(FontName(font_)) +
                        " \"" + quoted + '"');
}

int RecordingDeviceContext::TextWidth(const std::string& text) {
  const FontMetrics& m = fonts_[static_cast<std::size_t>(font_)];
  const int n = static_cast<int>(text.size());
  if (font_ == FontId::kTitle || font_ == FontId::kControllerTitle) return n * m.ch * 11 / 20;
  return n * m.cw;
}

void RecordingDeviceContext::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void RecordingDeviceContext::LineTo(int x, int y) {
  primitives_.push_back("line " + std::to_string(x_) + ' ' + std::to_string(y_) + ' ' + std::to_string(x) + ' ' +
                        std::to_string(y) + ' ' + std::string(PenName(pen_)));
  x_ = x;
  y_ = y;
}

void RecordingDeviceContext::Rectangle(int left, int top, int right, int bottom) {
  primitives_.push_back("rect " + std::to_string(left) + ' ' + std::to_string(top) + ' ' + std::to_string(right) + ' ' +
                        std::to_string(bottom));
}

void RecordingDeviceContext::DrawLogo(int x, int y, int width, int height) {
  primitives_.push_back("bitmap " + std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(width) + ' ' +
                        std::to_string(height));
}

std::string RecordingDeviceContext::DisplayList() const {
  std::string list;
  for (std::size_t i = 0; i < kFontCount; ++i) {
    list += "metrics " + std::string(FontName(static_cast<FontId>(i))) + ' ' + std::to_string(fonts_[i].cw) + ' ' +
            std::to_string(fonts_[i].ch) + '\n';
  }
  for (const std::string& primitive : primitives_) list += primitive + '\n';
  return list;
}

}  // namespace kestrova
