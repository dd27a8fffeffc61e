#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrova {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;

QPixmap Blank(int scale) {
  QPixmap pixmap(kWidth * scale, kHeight * scale);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void DrawImage(QPainter& p, ToolbarImage image) {
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPen outline(Qt::black, 1);
  switch (image) {
    case ToolbarImage::kDownload: {
      // A cable plug over an arrow into a tray.
      p.setPen(outline);
      p.setBrush(QColor(0, 128, 0));
      const QPointF arrow[] = {{6, 1}, {10, 1}, {10, 6}, {13, 6}, {8, 11}, {3, 6}, {6, 6}};
      p.drawPolygon(arrow, 7);
      p.setBrush(Qt::NoBrush);
      p.drawLine(1, 10, 1, 14);
      p.drawLine(1, 14, 15, 14);
      p.drawLine(15, 14, 15, 10);
      break;
    }
    case ToolbarImage::kOpen: {
      p.setPen(outline);
      p.setBrush(QColor(255, 255, 128));
      const QPointF back[] = {{1, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 6}, {1, 6}};
      p.drawPolygon(back, 6);
      p.setBrush(QColor(240, 200, 64));
      const QPointF front[] = {{1, 13}, {3, 6}, {15, 6}, {13, 13}};
      p.drawPolygon(front, 4);
      break;
    }
    case ToolbarImage::kPrint: {
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(4, 1, 8, 5);
      p.setBrush(QColor(192, 192, 192));
      p.drawRect(1, 6, 14, 5);
      p.setBrush(Qt::white);
      p.drawRect(4, 10, 8, 4);
      p.fillRect(12, 8, 2, 1, QColor(0, 160, 0));
      break;
    }
    case ToolbarImage::kAbout:
    case ToolbarImage::kHelp: {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(image == ToolbarImage::kAbout ? QColor(0, 0, 160) : QColor(0, 112, 192));
      p.drawEllipse(QRectF(1.5, 0.5, 13, 13));
      QFont font(QStringLiteral("Liberation Sans"));
      font.setBold(true);
      font.setPixelSize(11);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(1.5, 0.5, 13, 13), Qt::AlignCenter,
                 image == ToolbarImage::kAbout ? QStringLiteral("i") : QStringLiteral("?"));
      break;
    }
  }
}

}  // namespace

QIcon ToolbarIcon(ToolbarImage image) {
  QIcon icon;
  for (const int scale : {1, 2}) {
    QPixmap pixmap = Blank(scale);
    QPainter p(&pixmap);
    p.scale(scale, scale);
    DrawImage(p, image);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 32.0, size / 32.0);
    // A page with a pressure curve: what the program shows.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 2, 22, 28));
    QPainterPath curve;
    curve.moveTo(8, 24);
    curve.lineTo(11, 10);
    curve.lineTo(14, 21);
    curve.lineTo(18, 14);
    curve.lineTo(24, 14);
    p.setPen(QPen(QColor(10, 10, 250), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace kestrova
