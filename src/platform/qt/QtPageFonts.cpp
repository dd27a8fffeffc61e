#include "platform/qt/QtPageFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string_view>

#include "platform/PageStyle.h"

namespace kestrova {

QString QtPageFonts::FamilyFor(const char* face) {
  return std::string_view(face) == "Courier New" ? QStringLiteral("Liberation Mono")
                                                 : QStringLiteral("Liberation Sans");
}

QtPageFonts::QtPageFonts(int screenDpi) : screenDpi_(screenDpi) {
  for (std::size_t i = 0; i < kFontCount; ++i) {
    const PageFontStyle& page = kPageFonts[i];
    QFont font(FamilyFor(page.face));
    font.setStyleHint(std::string_view(page.face) == "Courier New" ? QFont::TypeWriter : QFont::SansSerif);
    font.setBold(page.bold);
    font.setPixelSize(std::max(1, FontCharHeight(page.size, screenDpi)));
    // Widths are page units on every device: no hinting, so that the
    // screen, a PDF and a printer measure a text alike.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    fonts_[i] = font;
    const QFontMetrics metrics(font);
    metrics_[i] = {metrics.maxWidth(), metrics.height() + std::max(0, metrics.leading())};
  }
}

namespace {

QImage MakeLogo() {
  // Drawn once: the maker's name in large bold letters over a rule, black
  // on white, one bit per pixel like the printed logo it stands for.
  QImage image(kLogoPixelWidth, kLogoPixelHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setBold(true);
  font.setPixelSize(kLogoPixelHeight * 11 / 20);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 0, kLogoPixelWidth, kLogoPixelHeight * 3 / 4), Qt::AlignCenter, QStringLiteral("TOVRANE"));
  painter.fillRect(
      QRect(kLogoPixelWidth / 10, kLogoPixelHeight * 4 / 5, kLogoPixelWidth * 8 / 10, kLogoPixelHeight / 14),
      Qt::black);
  painter.end();
  return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

}  // namespace

const QImage& LogoBitmap() {
  static const QImage logo = MakeLogo();
  return logo;
}

}  // namespace kestrova
