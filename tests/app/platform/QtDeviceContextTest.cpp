// The QPainter device context drawn onto images: where page points land,
// which way text faces, what the pens look like and what the fonts
// measure.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/RecordingDeviceContext.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPageFonts.h"

namespace kestrova {
namespace {

const QColor kBackground(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

bool IsInk(QRgb pixel) {
  return qGray(pixel) < 64;
}

// A grey canvas, so that white fills show as well as black ink.
class QtDeviceContextTest : public ::testing::Test {
 protected:
  QtDeviceContextTest() : image_(400, 400, QImage::Format_RGB32) { image_.fill(kBackground); }

  void Paint(double pixelsPerUnit, QPointF origin, bool printing, const std::function<void(QtDeviceContext&)>& draw) {
    QPainter painter(&image_);
    QtDeviceContext dc(painter, fonts_, pixelsPerUnit, origin, printing);
    draw(dc);
  }
  // One page unit to a pixel, the page's (0, 0) at the image's top-left.
  void Paint(bool printing, const std::function<void(QtDeviceContext&)>& draw) {
    Paint(1.0, QPointF(0, 0), printing, draw);
  }

  QColor At(int x, int y) const { return QColor(image_.pixel(x, y)); }

  // How many pixels of column x, from top to bottom, have `colour`.
  int CountInColumn(int x, const QColor& colour) const {
    int count = 0;
    for (int y = 0; y < image_.height(); ++y) count += At(x, y) == colour ? 1 : 0;
    return count;
  }

  QImage image_;
  QtPageFonts fonts_{96};
};

TEST_F(QtDeviceContextTest, MapsPagePointsToDevicePixels) {
  struct Case {
    double scale;
    QPointF origin;
    int x, y;
    QPointF device;
  };
  const Case cases[] = {
      {0.15, {0, 0}, 500, -600, {75, 90}},          // 150 dpi: the text box's top-left corner
      {1.2, {0, 0}, 8500, -11000, {10200, 13200}},  // 1200 dpi: the page's bottom-right corner
      {0.1, {10, 20}, 1000, -2000, {110, 220}},
      {0.096, {5, 40}, 0, 250, {5, 16}},  // above the page: y upwards
  };
  for (const Case& c : cases) {
    QPainter painter(&image_);
    const QtDeviceContext dc(painter, fonts_, c.scale, c.origin, false);
    const QPointF device = dc.Map(c.x, c.y);
    EXPECT_NEAR(device.x(), c.device.x(), 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(device.y(), c.device.y(), 1e-9) << c.x << "," << c.y;
  }

  // Lines land on those pixels: at 0.1 pixel a unit from (10, 20), the
  // page's y = -2000 is row 220 and x = 3000 is column 310.
  Paint(0.1, QPointF(10, 20), false, [](QtDeviceContext& dc) {
    dc.SelectPen(PenId::kCurve);
    dc.MoveTo(1000, -2000);
    dc.LineTo(2000, -2000);
    dc.MoveTo(3000, -1000);
    dc.LineTo(3000, -3000);
  });
  EXPECT_EQ(At(150, 220), kBlack);
  EXPECT_EQ(At(150, 219), kBackground);
  EXPECT_EQ(At(150, 221), kBackground);
  EXPECT_EQ(At(310, 200), kBlack);
  EXPECT_EQ(At(309, 200), kBackground);
  EXPECT_EQ(At(311, 200), kBackground);
}

TEST_F(QtDeviceContextTest, TextIsUprightBelowAndRightOfItsTopLeft) {
  Paint(false, [](QtDeviceContext& dc) {
    dc.SelectFont(FontId::kControllerLines);
    dc.SetTransparentText(true);
    dc.TextOut(100, -100, "L");
  });
  int left = image_.width(), right = -1, top = image_.height(), bottom = -1;
  for (int y = 0; y < image_.height(); ++y) {
    for (int x = 0; x < image_.width(); ++x) {
      if (!IsInk(image_.pixel(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(bottom, 0) << "no ink";
  const int ch = fonts_.Metrics()[static_cast<std::size_t>(FontId::kControllerLines)].ch;
  EXPECT_GE(left, 100);
  EXPECT_GE(top, 100);
  EXPECT_LE(bottom, 100 + ch);
  EXPECT_GT(bottom - top, ch / 3) << "the letter is a capital of the 186 unit font";

  // An "L": its top row is the stem only, at the left; its bottom row is
  // the bar, much wider. Mirrored upside down or sideways, that changes.
  const auto inkInRow = [&](int y, int& first, int& last) {
    int count = 0;
    for (int x = left; x <= right; ++x) {
      if (!IsInk(image_.pixel(x, y))) continue;
      if (count == 0) first = x;
      last = x;
      ++count;
    }
    return count;
  };
  int topFirst = 0, topLast = 0, bottomFirst = 0, bottomLast = 0;
  const int topInk = inkInRow(top, topFirst, topLast);
  const int bottomInk = inkInRow(bottom, bottomFirst, bottomLast);
  EXPECT_GT(bottomInk, 2 * topInk);
  EXPECT_LT(topLast, left + (right - left) / 2) << "the stem is on the left";
  EXPECT_GT(bottomLast, left + (right - left) * 3 / 4) << "the bar reaches to the right";
}

TEST_F(QtDeviceContextTest, OpaqueTextCoversALineUnderItAndTransparentTextDoesNot) {
  const int ch = fonts_.Metrics()[static_cast<std::size_t>(FontId::kText)].ch;
  const int middle = 100 + ch / 2;
  for (const bool transparent : {false, true}) {
    image_.fill(kBackground);
    Paint(false, [&](QtDeviceContext& dc) {
      dc.SelectPen(PenId::kCurve);
      dc.MoveTo(50, -middle);
      dc.LineTo(390, -middle);
      dc.SetTransparentText(transparent);
      dc.TextOut(100, -100, "  ");  // two blanks: a cell of 2 x 80 units, no ink
    });
    EXPECT_EQ(At(150, middle), transparent ? kBlack : kWhite) << "transparent " << transparent;
    EXPECT_EQ(At(60, middle), kBlack) << "left of the text";
    EXPECT_EQ(At(380, middle), kBlack) << "right of the text";
  }
}

TEST_F(QtDeviceContextTest, PensHaveTheirColoursOnScreenAndOnPaper) {
  struct Case {
    PenId pen;
    bool printing;
    QColor colour;
  };
  const Case cases[] = {
      {PenId::kBox, false, kBlack},
      {PenId::kFrame, false, QColor(192, 192, 192)},
      {PenId::kFrame, true, kBlack},
      {PenId::kCurve, false, kBlack},
      {PenId::kCurve, true, kBlack},
      {PenId::kAnalyzer, false, QColor(250, 10, 10)},
      {PenId::kAnalyzer, true, QColor(250, 10, 10)},
      {PenId::kFrontEnd, false, QColor(10, 10, 250)},
      {PenId::kFrontEnd, true, QColor(10, 10, 250)},
      // The check's overlay: lighter than the curve, the band grey on paper.
      {PenId::kPhase, false, QColor(150, 0, 150)},
      {PenId::kPhase, true, QColor(150, 0, 150)},
      {PenId::kBand, false, QColor(170, 225, 170)},
      {PenId::kBand, true, QColor(200, 200, 200)},
  };
  for (const Case& c : cases) {
    image_.fill(kBackground);
    Paint(c.printing, [&](QtDeviceContext& dc) {
      dc.SelectPen(c.pen);
      dc.MoveTo(50, -200);
      dc.LineTo(350, -200);
    });
    EXPECT_EQ(At(200, 200), c.colour) << "pen " << static_cast<int>(c.pen) << " printing " << c.printing;
  }
}

TEST_F(QtDeviceContextTest, ThePrintingCurveIsWiderThanTheScreens) {
  // Widths in page units: 5 on paper, 1 on the screen; one unit a pixel here.
  int widths[2] = {0, 0};
  for (const bool printing : {false, true}) {
    image_.fill(kBackground);
    Paint(printing, [](QtDeviceContext& dc) {
      dc.SelectPen(PenId::kCurve);
      dc.MoveTo(50, -200);
      dc.LineTo(350, -200);
    });
    widths[printing ? 1 : 0] = CountInColumn(200, kBlack);
  }
  EXPECT_EQ(widths[0], 1);
  EXPECT_EQ(widths[1], 5);
}

TEST_F(QtDeviceContextTest, RectangleIsFilledWhiteInsideItsOutline) {
  Paint(false, [](QtDeviceContext& dc) { dc.Rectangle(100, -100, 300, -300); });
  EXPECT_EQ(At(200, 200), kWhite);
  EXPECT_EQ(At(101, 101), kWhite);
  EXPECT_EQ(At(100, 200), kBlack) << "left edge";
  EXPECT_EQ(At(200, 100), kBlack) << "top edge";
  EXPECT_EQ(At(50, 50), kBackground) << "outside";
  EXPECT_EQ(At(350, 350), kBackground) << "outside";
}

TEST_F(QtDeviceContextTest, SelectFontAndSelectPenAnswerWhatWasSelected) {
  Paint(false, [&](QtDeviceContext& dc) {
    EXPECT_EQ(dc.SelectFont(FontId::kTitle), FontId::kText);
    EXPECT_EQ(dc.SelectFont(FontId::kSmall), FontId::kTitle);
    EXPECT_EQ(dc.SelectPen(PenId::kAnalyzer), PenId::kBox);
    const PenId previous = dc.SelectPen(PenId::kFrame);
    EXPECT_EQ(previous, PenId::kAnalyzer);
    // Selecting the answer again draws with that pen once more.
    EXPECT_EQ(dc.SelectPen(previous), PenId::kFrame);
    dc.MoveTo(50, -200);
    dc.LineTo(350, -200);
  });
  EXPECT_EQ(At(200, 200), QColor(250, 10, 10));
}

TEST_F(QtDeviceContextTest, TextWidthIsMeasuredInPageUnitsOfTheCurrentFont) {
  Paint(0.15, QPointF(0, 0), false, [&](QtDeviceContext& dc) {
    // The scale of the device does not change a width in page units.
    const int cw = dc.Fonts()[static_cast<std::size_t>(FontId::kText)].cw;
    EXPECT_NEAR(dc.TextWidth("MMMMMMMMMM"), 10 * cw, 10);
    dc.SelectFont(FontId::kSmall);
    EXPECT_LT(dc.TextWidth("MMMMMMMMMM"), 10 * cw * 7 / 10);
  });
}

TEST(QtDeviceContextFonts, MetricsOfA96DpiScreen) {
  const QtPageFonts fonts(96);
  const FontMetrics text = fonts.Metrics()[static_cast<std::size_t>(FontId::kText)];
  // "Courier New" 10 point at 96 dpi is 133 units high; a monospaced face
  // advances 0.6 of its height.
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPixelSize(133);
  EXPECT_EQ(text.cw, QFontMetrics(mono).maxWidth());
  EXPECT_NEAR(text.cw, 80, 1);
  EXPECT_GE(text.ch, 133);

  // Each font is at least as high as its size at 96 dpi says.
  const int heights[kFontCount] = {133, 80, 213, 186, 93, 213, 106, 173};
  for (std::size_t i = 0; i < kFontCount; ++i) {
    EXPECT_GE(fonts.Metrics()[i].ch, heights[i]) << "font " << i;
    EXPECT_GT(fonts.Metrics()[i].cw, 0) << "font " << i;
  }
}

TEST(QtDeviceContextFonts, TheDisplayListsTableIsWhatTheShippedFontsMeasure) {
  // The faces found must be the shipped ones: a stand-in measures otherwise,
  // and then this is no check of the table.
  const QtPageFonts fonts(96);
  for (const FontId id : {FontId::kText, FontId::kControllerLines, FontId::kTitle}) {
    EXPECT_TRUE(QFontInfo(fonts.Font(id)).family().startsWith(QStringLiteral("Liberation")))
        << "font " << static_cast<int>(id) << ": " << QFontInfo(fonts.Font(id)).family().toStdString()
        << " (fonts-liberation is missing)";
  }
  for (std::size_t i = 0; i < kFontCount; ++i) {
    EXPECT_EQ(kShippedFontMetrics96[i], fonts.Metrics()[i])
        << "font " << i << ": the table has " << kShippedFontMetrics96[i].cw << " x " << kShippedFontMetrics96[i].ch
        << ", the font measures " << fonts.Metrics()[i].cw << " x " << fonts.Metrics()[i].ch;
  }
  // Taller than their nominal heights (133 and 186): ascent, descent and
  // gap rounded each.
  EXPECT_EQ(fonts.Metrics()[static_cast<std::size_t>(FontId::kText)].ch, 151);
  EXPECT_EQ(fonts.Metrics()[static_cast<std::size_t>(FontId::kControllerLines)].ch, 211);
}

TEST(QtDeviceContextFonts, EveryMetricIsLargerAt120Dpi) {
  const QtPageFonts screen96(96);
  const QtPageFonts screen120(120);
  for (std::size_t i = 0; i < kFontCount; ++i) {
    EXPECT_GT(screen120.Metrics()[i].cw, screen96.Metrics()[i].cw) << "font " << i;
    EXPECT_GT(screen120.Metrics()[i].ch, screen96.Metrics()[i].ch) << "font " << i;
  }
  // A quarter larger: 10 point is 166 units at 120 dpi.
  EXPECT_GE(screen120.Metrics()[static_cast<std::size_t>(FontId::kText)].ch, 166);
}

}  // namespace
}  // namespace kestrova
