#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>

#include "platform/DeviceContext.h"
#include "platform/qt/QtPageFonts.h"

namespace kestrova {

// Page drawing on a QPainter: the screen, a printer or print preview, a PDF
// or PNG file. Page units (thousandths of an inch, y upwards, the page at
// negative y) are mapped to device pixels by `pixelsPerUnit` (device dots
// per inch x zoom / 1000) from `origin`, the device position of the page's
// point (0, 0). Points are mapped by hand rather than by a mirroring
// transform, so text stays upright; text is drawn with the page's fonts
// through a scaling (never mirroring) transform.
class QtDeviceContext final : public DeviceContext {
 public:
  QtDeviceContext(QPainter& painter, const QtPageFonts& fonts, double pixelsPerUnit, QPointF origin, bool printing);
  ~QtDeviceContext() override;
  QtDeviceContext(const QtDeviceContext&) = delete;
  QtDeviceContext& operator=(const QtDeviceContext&) = delete;

  FontId SelectFont(FontId font) override;
  PenId SelectPen(PenId pen) override;
  const FontTable& Fonts() const override { return fonts_.Metrics(); }
  void TextOut(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void DrawLogo(int x, int y, int width, int height) override;
  void SetTransparentText(bool transparent) override { transparent_ = transparent; }
  bool IsPrinting() const override { return printing_; }

  // The device position of a page point.
  QPointF Map(int x, int y) const;

  // Colour and width in page units of each pen, as the page asks for them
  // on paper (printing) and on the screen.
  struct PenStyle {
    QColor colour;
    int width;  // page units; every pen is at least one device pixel wide
  };
  static PenStyle PenFor(PenId pen, bool printing);

 private:
  void ApplyPen();

  QPainter& painter_;
  const QtPageFonts& fonts_;
  double scale_;
  QPointF origin_;
  bool printing_;
  FontId font_ = FontId::kText;
  PenId pen_ = PenId::kBox;
  bool transparent_ = false;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace kestrova
