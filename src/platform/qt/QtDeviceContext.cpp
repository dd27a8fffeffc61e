#include "platform/qt/QtDeviceContext.h"

#include <QFontMetricsF>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "platform/PageStyle.h"
#include "platform/TextEncoding.h"

namespace kestrova {
namespace {

QString FromPage(const std::string& text) {
  return QString::fromStdString(Cp1252ToUtf8(text));
}

}  // namespace

QtDeviceContext::QtDeviceContext(QPainter& painter, const QtPageFonts& fonts, double pixelsPerUnit, QPointF origin,
                                 bool printing)
    : painter_(painter), fonts_(fonts), scale_(pixelsPerUnit), origin_(origin), printing_(printing) {
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  ApplyPen();
}

QtDeviceContext::~QtDeviceContext() {
  painter_.restore();
}

QPointF QtDeviceContext::Map(int x, int y) const {
  return {origin_.x() + x * scale_, origin_.y() - y * scale_};
}

QtDeviceContext::PenStyle QtDeviceContext::PenFor(PenId pen, bool printing) {
  const kestrova::PenStyle style = PagePen(pen, printing);
  return {QColor(style.colour.red, style.colour.green, style.colour.blue), style.width};
}

void QtDeviceContext::ApplyPen() {
  const PenStyle style = PenFor(pen_, printing_);
  QPen pen(style.colour);
  pen.setWidthF(std::max(1.0, style.width * scale_));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.setPen(pen);
}

FontId QtDeviceContext::SelectFont(FontId font) {
  const FontId previous = font_;
  font_ = font;
  return previous;
}

PenId QtDeviceContext::SelectPen(PenId pen) {
  const PenId previous = pen_;
  pen_ = pen;
  ApplyPen();
  return previous;
}

void QtDeviceContext::TextOut(int x, int y, const std::string& text) {
  if (text.empty()) return;
  const QFont& font = fonts_.Font(font_);
  const QFontMetricsF metrics(font);
  const QString shown = FromPage(text);
  // Text in page units through a scaling transform; the page's y upwards
  // becomes the painter's y downwards by hand.
  painter_.save();
  painter_.setTransform(QTransform(scale_, 0, 0, scale_, origin_.x(), origin_.y()));
  painter_.setFont(font);
  const QPointF topLeft(x, -y);
  if (!transparent_) {
    painter_.fillRect(QRectF(topLeft, QSizeF(metrics.horizontalAdvance(shown), metrics.height())), Qt::white);
  }
  painter_.setPen(Qt::black);
  painter_.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), shown);
  painter_.restore();
}

int QtDeviceContext::TextWidth(const std::string& text) {
  return static_cast<int>(std::lround(QFontMetricsF(fonts_.Font(font_)).horizontalAdvance(FromPage(text))));
}

void QtDeviceContext::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void QtDeviceContext::LineTo(int x, int y) {
  painter_.drawLine(Map(x_, y_), Map(x, y));
  x_ = x;
  y_ = y;
}

void QtDeviceContext::Rectangle(int left, int top, int right, int bottom) {
  // The device's brush is white: a rectangle covers what lay under it.
  const QRectF rect(Map(left, top), Map(right, bottom));
  painter_.fillRect(rect.normalized(), Qt::white);
  painter_.drawRect(rect.normalized());
}

void QtDeviceContext::DrawLogo(int x, int y, int width, int height) {
  const QImage& logo = LogoBitmap();
  if (logo.isNull()) return;
  painter_.drawImage(QRectF(Map(x, y), Map(x + width, y - height)).normalized(), logo);
}

}  // namespace kestrova
