// The pressure/time plots: the scale computed for a plot (time window, time
// step, pressure full scale, mapping, time texts, grid lines) and the page
// primitives that DrawPlot emits for it.
//
// Every expected value is worked out by hand from the plot rules; the
// arithmetic is written beside the values where it is not obvious. All
// divisions are integer divisions that truncate towards zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/RecordingPrompts.h"
#include "view/PlotDrawing.h"

namespace kestrova {
namespace {

using Series = std::vector<SamplePoint>;

// --- A device context that records what is drawn ------------------------------

struct Line {
  int x1, y1, x2, y2;
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& l, std::ostream* os) {
  *os << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ")";
}

struct Text {
  int x, y;
  std::string text;
  bool operator==(const Text&) const = default;
};
void PrintTo(const Text& t, std::ostream* os) {
  *os << "(" << t.x << "," << t.y << ") \"" << t.text << "\"";
}

// Metrics of the text font, and different ones for every other font, so that
// metrics taken from the wrong font show in the positions. The measured
// width of a text (90 a character) differs from cw (100) on purpose: only
// the title is centred with the measured width.
constexpr int kCw = 100;
constexpr int kCh = 200;
constexpr int kMeasuredCharWidth = 90;

class RecordingDc : public DeviceContext {
 public:
  struct Drawn {
    enum Kind { kRect, kLine, kText } kind;
    PenId pen;
    FontId font;
    Line line;  // the rectangle as left, top, right, bottom
    Text text;
  };

  RecordingDc() {
    for (std::size_t i = 0; i < kFontCount; ++i) fonts_[i] = {37 + static_cast<int>(i), 71 + static_cast<int>(i)};
    fonts_[static_cast<std::size_t>(FontId::kText)] = {kCw, kCh};
  }

  FontId SelectFont(FontId font) override {
    const FontId old = font_;
    font_ = font;
    return old;
  }
  PenId SelectPen(PenId pen) override {
    const PenId old = pen_;
    pen_ = pen;
    return old;
  }
  const FontTable& Fonts() const override { return fonts_; }
  void TextOut(int x, int y, const std::string& text) override {
    drawn.push_back({Drawn::kText, pen_, font_, {}, {x, y, text}});
  }
  int TextWidth(const std::string& text) override { return static_cast<int>(text.size()) * kMeasuredCharWidth; }
  void MoveTo(int x, int y) override {
    cx_ = x;
    cy_ = y;
  }
  void LineTo(int x, int y) override {
    drawn.push_back({Drawn::kLine, pen_, font_, {cx_, cy_, x, y}, {}});
    cx_ = x;
    cy_ = y;
  }
  void Rectangle(int left, int top, int right, int bottom) override {
    drawn.push_back({Drawn::kRect, pen_, font_, {left, top, right, bottom}, {}});
  }
  void DrawLogo(int, int, int, int) override {}
  void SetTransparentText(bool) override {}
  bool IsPrinting() const override { return false; }

  PenId pen() const { return pen_; }
  FontId font() const { return font_; }

  std::vector<Line> Lines(PenId pen) const {
    std::vector<Line> out;
    for (const Drawn& d : drawn) {
      if (d.kind == Drawn::kLine && d.pen == pen) out.push_back(d.line);
    }
    return out;
  }
  // Frame-pen lines from top to bottom, and from left to right.
  std::vector<Line> VerticalGrid(const PageRect& r) const {
    std::vector<Line> out;
    for (const Line& l : Lines(PenId::kFrame)) {
      if (l.x1 == l.x2 && l.y1 == r.top && l.y2 == r.bottom) out.push_back(l);
    }
    return out;
  }
  std::vector<Line> HorizontalGrid(const PageRect& r) const {
    std::vector<Line> out;
    for (const Line& l : Lines(PenId::kFrame)) {
      if (l.y1 == l.y2 && l.x1 == r.left && l.x2 == r.right) out.push_back(l);
    }
    return out;
  }
  std::vector<Text> Texts() const {
    std::vector<Text> out;
    for (const Drawn& d : drawn) {
      if (d.kind == Drawn::kText) out.push_back(d.text);
    }
    return out;
  }
  // The texts drawn on one line of the page.
  std::vector<Text> TextsAt(int y) const {
    std::vector<Text> out;
    for (const Text& t : Texts()) {
      if (t.y == y) out.push_back(t);
    }
    return out;
  }

  std::vector<Drawn> drawn;

 private:
  FontTable fonts_{};
  PenId pen_ = PenId::kBox;
  FontId font_ = FontId::kText;
  int cx_ = 0, cy_ = 0;
};

// The plot rectangle of most cases: 6000 wide, 3000 high.
constexpr PageRect kRect{1000, -1000, 7000, -4000};
// Lines of text beside the rectangle, for cw 100 and ch 200.
constexpr int kTitleY = -1000 + 200 + 100;  // top + ch + ch / 2
constexpr int kTimeLabelY = -4000 - 100;    // bottom - ch / 2

// --- Documents -----------------------------------------------------------------

class PlotTest : public ::testing::Test {
 protected:
  // A fixed data-logger record. Its first element's time word carries the
  // pressure that scales the plots, and the document sets that sample's
  // time to 0.
  void LoadFixed(std::string_view identifier, int maxPressure, Series samples) {
    FixedLoggerFields f;
    f.identifier = std::string(identifier);
    samples.front().time = static_cast<std::uint16_t>(maxPressure);
    f.samples = std::move(samples);
    doc.LoadRecord(RecordBuilder::FixedLogger(f));
    ASSERT_EQ(doc.m_nMaxPressure, maxPressure);
  }
  // A packed "QBX WN" record in psi; the scale pressure is set directly.
  void LoadPacked(int maxPressure, Series samples) {
    PackedLoggerFields f;
    f.pressureUnit = "[PSI]";
    f.samples = std::move(samples);
    doc.LoadRecord(RecordBuilder::PackedLogger(f));
    ASSERT_EQ(doc.GetReportIdentifier(), kIdQbxWn);
    doc.m_nMaxPressure = maxPressure;
  }
  void Draw(PlotKind kind, const PageRect& rect = kRect, int unit = 0) {
    DrawPlot(doc, dc, kind, rect, PlotUnitOf(unit));
  }

  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
  RecordingDc dc;
};

// Samples `every` tenths apart, one per pressure, starting at time 0.
Series Spaced(int every, const std::vector<int>& pressures) {
  Series s;
  for (std::size_t i = 0; i < pressures.size(); ++i) {
    s.push_back({static_cast<std::uint16_t>(every * static_cast<int>(i)), static_cast<std::int16_t>(pressures[i])});
  }
  return s;
}

// --- Step index ----------------------------------------------------------------

TEST(PlotStepIndex, LargestStepThatFitsEightTimes) {
  struct Case {
    int v, index;
  } cases[] = {
      {-50, 0},              // nothing fits
      {0, 0},       {7, 0},  // 7 / 8 = 0: no step fits, index 0
      {8, 0},                // 8 / 8 = 1 -> step 1
      {16, 1},               // 2 -> step 2
      {39, 1},               // 4 -> step 2
      {40, 2},               // 5 -> step 5
      {1234, 6},             // 154 -> step 100
      {15999, 9},            // 1999 -> step 1000
      {16000, 10},           // 2000 -> step 2000
      {100000, 10},          // 12500 -> still the last step
  };
  for (const Case& c : cases) EXPECT_EQ(PlotStepIndex(c.v), c.index) << "v = " << c.v;
}

// --- Time window ---------------------------------------------------------------

struct WindowCase {
  const char* name;
  PlotKind kind;
  PlotTimeInputs in;
  PlotTimeWindow expected;
};

TEST(PlotTimeWindow, FromKindRecordingAndFrontEnd) {
  // Inputs: sampleCount, lastTime, M, E, analyzer, t(a-1), t(b-1).
  const WindowCase cases[] = {
      {"summary 123.4 s", PlotKind::Summary, {100, 1234, 500, 500, false, 0, 0}, {0, 1234, false}},
      {"summary at 300.0 s stays in seconds", PlotKind::Summary, {100, 3000, 0, 0, false, 0, 0}, {0, 3000, false}},
      {"summary 300.1 s in minutes", PlotKind::Summary, {100, 3001, 0, 0, false, 0, 0}, {0, 50, true}},  // 3001 / 60
      {"summary 600.0 s in minutes", PlotKind::Summary, {100, 6000, 0, 0, false, 0, 0}, {0, 100, true}},
      {"summary without samples", PlotKind::Summary, {0, 0, 0, 0, false, 0, 0}, {0, 1, false}},
      {"overview to M", PlotKind::FrontEndOverview, {100, 5000, 2500, 2500, false, 0, 0}, {0, 2500, false}},
      {"overview longer than 300 s", PlotKind::FrontEndOverview, {100, 5000, 3600, 3600, false, 0, 0}, {0, 60, true}},
      {"overview without front end", PlotKind::FrontEndOverview, {100, 5000, 0, 0, false, 0, 0}, {0, 1, false}},
      {"close-up the 20 s before M",
       PlotKind::FrontEndCloseUp,
       {100, 5000, 2500, 2500, false, 0, 0},
       {2300, 2500, false}},
      {"close-up never in minutes",
       PlotKind::FrontEndCloseUp,
       {100, 5000, 3600, 3600, false, 0, 0},
       {3400, 3600, false}},
      {"close-up of an early M", PlotKind::FrontEndCloseUp, {100, 5000, 150, 150, false, 0, 0}, {0, 150, false}},
      {"close-up of M = 200", PlotKind::FrontEndCloseUp, {100, 5000, 200, 200, false, 0, 0}, {0, 200, false}},
      {"open/close the 35 s before E", PlotKind::OpenClose, {100, 5000, 0, 2000, false, 0, 0}, {1650, 2000, false}},
      {"open/close of an early E", PlotKind::OpenClose, {100, 5000, 900, 300, false, 0, 0}, {0, 300, false}},
      {"open/close never found", PlotKind::OpenClose, {100, 5000, 0, 0, false, 0, 0}, {0, 1, false}},
      {"20.0 s recording: whole", PlotKind::FrontEndCloseUp, {10, 200, 150, 150, false, 0, 0}, {0, 200, false}},
      {"20.0 s recording, open/close", PlotKind::OpenClose, {10, 200, 150, 900, false, 0, 0}, {0, 200, false}},
      {"one sample", PlotKind::FrontEndOverview, {1, 500, 300, 300, false, 0, 0}, {0, 500, false}},
      {"analyzer close-up", PlotKind::OpenClose, {100, 5000, 2500, 2500, true, 1000, 1150}, {1000, 1150, false}},
      {"analyzer points far apart", PlotKind::OpenClose, {100, 9000, 0, 0, true, 100, 8000}, {100, 8000, false}},
      {"analyzer summary unchanged", PlotKind::Summary, {100, 6000, 0, 0, true, 100, 5000}, {0, 100, true}},
  };
  for (const WindowCase& c : cases) EXPECT_EQ(PlotTimeWindowOf(c.kind, c.in), c.expected) << c.name;
}

// --- Time step -----------------------------------------------------------------

TEST(PlotTimeStep, FromWindowWidthAndTmax) {
  struct Case {
    const char* name;
    PlotKind kind;
    PlotTimeWindow window;
    int step;
  } cases[] = {
      // 1234 / 8 = 154 -> 100; 1234 / 100 = 12 > 8 -> 200.
      {"summary 123.4 s", PlotKind::Summary, {0, 1234, false}, 200},
      // 100 / 8 = 12 -> 10; 100 / 10 = 10 > 8 -> 20.
      {"summary 600 s in minutes", PlotKind::Summary, {0, 100, true}, 20},
      // 80 / 8 = 10 -> 10; 80 / 10 = 8, not above 8 -> 10.
      {"exactly eight steps", PlotKind::Summary, {0, 80, false}, 10},
      // Width 80 again, but tmax 1080 / 10 = 108 > 8 -> 20: the test
      // divides tmax, not the width.
      {"tmax decides", PlotKind::OpenClose, {1000, 1080, false}, 20},
      // 350 / 8 = 43 -> 20; 2000 / 20 = 100 > 8 -> 50.
      {"open/close 35 s", PlotKind::OpenClose, {1650, 2000, false}, 50},
      {"front-end close-up", PlotKind::FrontEndCloseUp, {2300, 2500, false}, 50},
      {"front-end close-up of an early M", PlotKind::FrontEndCloseUp, {0, 150, false}, 50},
      // 1 / 8 = 0 -> index 0; 1 / 1 = 1 -> 1.
      {"window 0 to 1", PlotKind::FrontEndOverview, {0, 1, false}, 1},
      // 15999 / 8 = 1999 -> 1000; 15999 / 1000 = 15 > 8 -> 2000.
      {"next to the last step", PlotKind::Summary, {0, 15999, false}, 2000},
      // 65535 / 8 = 8191 -> index 10, no step above it.
      {"last step", PlotKind::OpenClose, {0, 65535, false}, 2000},
  };
  for (const Case& c : cases) EXPECT_EQ(PlotTimeStep(c.kind, c.window), c.step) << c.name;
}

// --- Pressure scale ------------------------------------------------------------

TEST(PlotPressureScale, StepAndFullScaleRaisedStrictlyAbove) {
  struct Case {
    const char* name;
    int maxPressure;
    double factor;
    bool packed;
    PlotPressureScale expected;  // S, F, FSraw
  } cases[] = {
      // 1234 / 8 = 154 -> 100; 1234/100 = 12 > 4 -> 200; 6 > 4 -> 500; 2.
      // F = 2 * 500 + 500.
      {"QBX WN 1234 psi in psi", 1234, 1.0, true, {500, 1500, 1500}},
      // F = 1234 / 14.5 = 85; 85 / 8 = 10 -> 10; 8 > 4 -> 20; 4.
      // F = 4 * 20 + 20 = 100; FSraw = 100 * 14.5 = 1450.
      {"QBX WN 1234 psi in bar", 1234, 14.5, true, {20, 100, 1450}},
      // Limit 2: 12 > 2 -> 200; 6 > 2 -> 500; 2.
      {"QBX KE 1234 psi in psi", 1234, 1.0, false, {500, 1500, 1500}},
      // 850 / 8 = 106 -> 100; 8 > 4 -> 200; 4 stops the packed family,
      // F = 4 * 200 + 200; the others go on: 4 > 2 -> 500; 1; F = 500 + 500.
      {"limit 4 for QBX WN", 850, 1.0, true, {200, 1000, 1000}},
      {"limit 2 for the others", 850, 1.0, false, {500, 1000, 1000}},
      // 80 / 8 = 10 -> 10; 8 > 4 -> 20; 4. F = 4 * 20 + 20: a multiple
      // is raised too.
      {"a multiple is raised", 80, 1.0, true, {20, 100, 100}},
      // 320 / 8 = 40 -> 20; 16 > 2 -> 50; 6 -> 100; 3 -> 200; 1.
      // F = 1 * 200 + 200.
      {"QBX YF 320 psi", 320, 1.0, false, {200, 400, 400}},
      // F = 320 / 14.2 = 22; 22 / 8 = 2 -> 2; 11 > 2 -> 5; 4 -> 10; 2.
      // F = 2 * 10 + 10 = 30; FSraw = 30 * 14.2 = 426.
      {"QBX YF 320 psi in kg/cm2", 320, 14.2, false, {10, 30, 426}},
      // F = 30 / 14.2 = 2; index 0; 2 / 1 = 2. F = 2 + 1 = 3;
      // FSraw = 3 * 14.2 = 42.6, truncated.
      {"FSraw truncated", 30, 14.2, true, {1, 3, 42}},
      // 0 counts as 1 psi: F = 1; index 0; F = 1 + 1 = 2.
      {"no pressure in psi", 0, 1.0, true, {1, 2, 2}},
      // 1 / 14.5 = 0; index 0; F = 0 + 1 = 1; FSraw = 14.5 -> 14.
      {"no pressure in bar", 0, 14.5, false, {1, 1, 14}},
      // 30000 / 8 = 3750 -> 2000, the last step; F = 15 * 2000 + 2000.
      {"last step", 30000, 1.0, false, {2000, 32000, 32000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlotPressureScaleOf(c.maxPressure, c.factor, c.packed), c.expected) << c.name;
  }
}

// --- Mapping -------------------------------------------------------------------

PlotScale ScaleOf(PlotTimeWindow window, int fullScaleRaw, bool packed) {
  PlotScale s;
  s.rect = kRect;
  s.time = window;
  s.pressure.fullScaleRaw = fullScaleRaw;
  s.packed = packed;
  return s;
}

TEST(PlotMapping, TimeToXClampedToTheFrame) {
  struct Case {
    PlotTimeWindow window;
    int t, x;
  } cases[] = {
      {{0, 1234, false}, 0, 1000},       {{0, 1234, false}, 617, 4000},   // 617 * 6000 / 1234 = 3000
      {{0, 1234, false}, 200, 1972},                                      // 1200000 / 1234 = 972.4
      {{0, 1234, false}, 1234, 7000},    {{0, 1234, false}, 2000, 7000},  // past tmax: right edge
      {{2300, 2500, false}, 100, 1000},                                   // before tmin: left edge
      {{2300, 2500, false}, 2301, 1030}, {{2300, 2500, false}, 2400, 4000},
      {{2300, 2500, false}, 2600, 7000}, {{500, 500, false}, 700, 1000},  // a window of zero width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlotX(ScaleOf(c.window, 1500, true), c.t), c.x) << c.window.tmin << ".." << c.window.tmax << " t " << c.t;
  }
}

TEST(PlotMapping, PressureToYKeptOffTheBottomEdge) {
  struct Case {
    bool packed;
    int fullScaleRaw, psi, y;
  } cases[] = {
      // QBX WN: bottom + 3000 * v / FSraw.
      {true, 1500, 0, -3999},  // on the bottom edge: one above
      {true, 1500, -100, -3999},
      {true, 1500, 1, -3998},  // 3000 / 1500 = 2
      {true, 1500, 750, -2500},
      {true, 1500, 1500, -1000},  // on the top edge: stays
      {true, 1500, 1600, -1000},  // above: top
      {true, 1450, 290, -3400},   // 870000 / 1450 = 600
      // The others: bottom + 3000 * (v + FSraw) / (2 * FSraw).
      {false, 1500, -1500, -3999},
      {false, 1500, -1499, -3999},  // 3000 * 1 / 3000 = 1
      {false, 1500, 0, -2500},
      {false, 1500, 1, -2499},
      {false, 1500, 1000, -1500},
      {false, 1500, 2000, -1000},
      {false, 1450, 100, -2397},  // 3000 * 1550 / 2900 = 1603.4
      {false, 1000, -3000, -3999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlotY(ScaleOf({0, 1, false}, c.fullScaleRaw, c.packed), c.psi), c.y)
        << (c.packed ? "packed" : "symmetric") << " FSraw " << c.fullScaleRaw << " v " << c.psi;
  }
}

// --- Time texts ----------------------------------------------------------------

TEST(PlotTimeText, HoursMinutesSecondsTenths) {
  struct Case {
    int tenths;
    std::string text;
  } cases[] = {
      {0, "0:00:00.0"},
      {1234, "0:02:03.4"},
      {35999, "0:59:59.9"},
      {36000, "1:00:00.0"},
      // 45678: hours 1, minutes 76 - 60 = 16, seconds 4567 - 3600 - 960 = 7.
      {45678, "1:16:07.8"},
      // 400000: hours 11, minutes 666 - 660 = 6, seconds 40000 - 39600 - 360.
      {400000, "11:06:40.0"},
      // Minutes -1 and seconds -70 + 60 = -10 are written as 0.
      {-700, "0:00:00.0"},
      // Only minutes and seconds are held at 0; the tenths keep their sign.
      {-25, "0:00:00.-5"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlotTimeText(c.tenths), c.text) << c.tenths;
}

// --- Grid lines of a scale -----------------------------------------------------

TEST_F(PlotTest, SummaryOf123Point4SecondsHasLinesEvery20Seconds) {
  LoadFixed(kIdQbxKe, 1234, Spaced(617, {0, 500, 1000}));  // times 0, 61.7, 123.4 s
  const PlotScale scale = PlotScaleOf(doc, PlotKind::Summary, kRect, PlotUnitOf(0));
  EXPECT_EQ(scale.timeStep, 200);
  // x = 1000 + l * 6000 / 1234.
  const std::vector<PlotGridLine> expected = {
      {1972, "0:00:20.0"},  // 1200000 / 1234 = 972.4
      {2944, "0:00:40.0"},  // 2400000 / 1234 = 1944.9
      {3917, "0:01:00.0"},  // 3600000 / 1234 = 2917.3
      {4889, "0:01:20.0"},  // 4800000 / 1234 = 3889.8
      {5862, "0:01:40.0"},  // 6000000 / 1234 = 4862.2
      {6834, "0:02:00.0"},  // 7200000 / 1234 = 5834.7
  };
  EXPECT_EQ(PlotTimeGrid(scale), expected);
}

TEST_F(PlotTest, MinutesAxisIsLabelledWithElapsedTime) {
  LoadFixed(kIdQbxKe, 1234, Spaced(3000, {0, 750, -750}));  // times 0, 300, 600 s
  const PlotScale scale = PlotScaleOf(doc, PlotKind::Summary, kRect, PlotUnitOf(0));
  EXPECT_EQ(scale.time, (PlotTimeWindow{0, 100, true}));
  EXPECT_EQ(scale.timeStep, 20);
  // x = 1000 + l * 60; labels l * 60 tenths of a second.
  const std::vector<PlotGridLine> expected = {
      {2200, "0:02:00.0"}, {3400, "0:04:00.0"}, {4600, "0:06:00.0"}, {5800, "0:08:00.0"}};
  EXPECT_EQ(PlotTimeGrid(scale), expected);
}

TEST_F(PlotTest, PressureGridOfEachFamily) {
  struct Case {
    const char* name;
    std::string_view identifier;
    int unit;
    std::vector<PlotGridLine> expected;
  } cases[] = {
      // S = 500, F = 1500; y = -4000 + 3000 * v / 1500.
      {"QBX WN in psi", kIdQbxWn, 0, {{-3000, "500"}, {-2000, "1000"}}},
      // S = 20, F = 100, FSraw = 1450; v * 14.5 = 290, 580, 870, 1160;
      // 3000 * 290 / 1450 = 600, and so on.
      {"QBX WN in bar", kIdQbxWn, 1, {{-3400, "20"}, {-2800, "40"}, {-2200, "60"}, {-1600, "80"}}},
      // -1500 .. 1000: y = -4000 + 3000 * (v + 1500) / 3000; -1500 falls on
      // the bottom edge and is moved one above it.
      {"QBX KE in psi",
       kIdQbxKe,
       0,
       {{-3999, "1500"}, {-3500, "1000"}, {-3000, "500"}, {-2500, "0"}, {-2000, "500"}, {-1500, "1000"}}},
  };
  for (const Case& c : cases) {
    if (c.identifier == kIdQbxWn) {
      LoadPacked(1234, Spaced(10, {0, 100}));
    } else {
      LoadFixed(c.identifier, 1234, Spaced(10, {0, 100}));
    }
    EXPECT_EQ(PlotPressureGrid(PlotScaleOf(doc, PlotKind::Summary, kRect, PlotUnitOf(c.unit))), c.expected) << c.name;
  }
}

// --- Drawing -------------------------------------------------------------------

TEST_F(PlotTest, SummaryFrameTitleAndTimeLabels) {
  LoadFixed(kIdQbxKe, 1234, Spaced(617, {0, 500, 1000}));
  Draw(PlotKind::Summary);

  ASSERT_FALSE(dc.drawn.empty());
  EXPECT_EQ(dc.drawn.front().kind, RecordingDc::Drawn::kRect);
  EXPECT_EQ(dc.drawn.front().pen, PenId::kFrame);
  EXPECT_EQ(dc.drawn.front().line, (Line{1000, -1000, 7000, -4000}));

  // Unit at 1000 - 3 * 100; title of 28 characters measured 28 * 90 = 2520
  // wide, at 1000 + (6000 - 2520) / 2.
  const std::vector<Text> title = {{700, kTitleY, "psi"}, {2740, kTitleY, "Summary Plot (3 data points)"}};
  EXPECT_EQ(dc.TextsAt(kTitleY), title);

  const std::vector<Line> vertical = {{1972, -1000, 1972, -4000}, {2944, -1000, 2944, -4000},
                                      {3917, -1000, 3917, -4000}, {4889, -1000, 4889, -4000},
                                      {5862, -1000, 5862, -4000}, {6834, -1000, 6834, -4000}};
  EXPECT_EQ(dc.VerticalGrid(kRect), vertical);

  // Origin at 1000 - 5 * 100, ending at 500 + 10 * 100 = 1500. A label of
  // 9 characters is 900 wide, drawn at x + 1 - 450. The one at 2:00.0
  // would end at 6385 + 900 = 7285, past the right edge, and is left out.
  const std::vector<Text> labels = {{500, kTimeLabelY, "0.00.00.0"},  {1523, kTimeLabelY, "0:00:20.0"},
                                    {2495, kTimeLabelY, "0:00:40.0"}, {3468, kTimeLabelY, "0:01:00.0"},
                                    {4440, kTimeLabelY, "0:01:20.0"}, {5413, kTimeLabelY, "0:01:40.0"}};
  EXPECT_EQ(dc.TextsAt(kTimeLabelY), labels);
}

TEST_F(PlotTest, TimeLabelsKeepClearOfOriginLabelAndRightEdge) {
  // tmax 1000: 125 -> 100; 1000 / 100 = 10 > 8 -> step 200, lines at
  // x = 1000 + l * width / 1000. The origin label ends at 1500; a label
  // starts at x + 1 - 450 and must end before 1000 + width.
  struct Case {
    int width;
    std::vector<std::string> shown;
  } cases[] = {
      // x(20 s) = 1000 + 4745 / 5 = 1949: starts at 1500, just clear.
      {4745, {"0:00:20.0", "0:00:40.0", "0:01:00.0", "0:01:20.0"}},
      // x(20 s) = 1948: starts at 1499, on the origin label.
      {4740, {"0:00:40.0", "0:01:00.0", "0:01:20.0"}},
      // x(80 s) = 1000 + 1808 = 2808: ends at 2359 + 900 = 3259 < 3260;
      // x(40 s) = 1904 starts at 1455.
      {2260, {"0:01:00.0", "0:01:20.0"}},
      // x(80 s) = 1000 + 1804 = 2804: ends at 3255, on the right edge.
      {2255, {"0:01:00.0"}},
  };
  for (const Case& c : cases) {
    dc.drawn.clear();
    LoadFixed(kIdQbxKe, 1234, Spaced(500, {0, 10, 20}));  // times 0, 50, 100 s
    Draw(PlotKind::Summary, {1000, -1000, 1000 + c.width, -4000});
    std::vector<std::string> shown;
    for (const Text& t : dc.TextsAt(kTimeLabelY)) {
      if (t.text != "0.00.00.0") shown.push_back(t.text);
    }
    EXPECT_EQ(shown, c.shown) << "width " << c.width;
  }
}

TEST_F(PlotTest, QbxKePressureLinesAndLabels) {
  LoadFixed(kIdQbxKe, 1234, Spaced(617, {0, 500, 1000}));
  Draw(PlotKind::Summary);

  // The line for -1500 is drawn one unit above the bottom edge (the mapping
  // keeps it there, so it passes "y > bottom"), but -3999 is below
  // bottom + ch / 2 = -3900 and it gets no label.
  const std::vector<Line> horizontal = {{1000, -3999, 7000, -3999}, {1000, -3500, 7000, -3500},
                                        {1000, -3000, 7000, -3000}, {1000, -2500, 7000, -2500},
                                        {1000, -2000, 7000, -2000}, {1000, -1500, 7000, -1500}};
  EXPECT_EQ(dc.HorizontalGrid(kRect), horizontal);

  // A label of w = length * 100 at 1000 - w - 1 - 50, y + 100.
  std::vector<Text> labels;
  for (const Text& t : dc.Texts()) {
    if (t.x < 1000 && t.y != kTitleY && t.y != kTimeLabelY) labels.push_back(t);
  }
  const std::vector<Text> expected = {
      {549, -3400, "1000"}, {649, -2900, "500"}, {849, -2400, "0"}, {649, -1900, "500"}, {549, -1400, "1000"}};
  EXPECT_EQ(labels, expected);
}

TEST_F(PlotTest, QbxWnPressureLinesInBar) {
  LoadPacked(1234, Spaced(617, {0, 500, 1000}));
  Draw(PlotKind::Summary, kRect, 1);

  const std::vector<Line> horizontal = {
      {1000, -3400, 7000, -3400}, {1000, -2800, 7000, -2800}, {1000, -2200, 7000, -2200}, {1000, -1600, 7000, -1600}};
  EXPECT_EQ(dc.HorizontalGrid(kRect), horizontal);
  // Labels of two characters at 1000 - 200 - 1 - 50; the unit name "bar"
  // at 1000 - 300.
  const std::vector<Text> expected = {
      {700, kTitleY, "bar"}, {749, -3300, "20"}, {749, -2700, "40"}, {749, -2100, "60"}, {749, -1500, "80"}};
  std::vector<Text> leftOfFrame;
  for (const Text& t : dc.Texts()) {
    if (t.x < 1000 && t.y != kTimeLabelY) leftOfFrame.push_back(t);
  }
  EXPECT_EQ(leftOfFrame, expected);
}

TEST_F(PlotTest, LongUnitNameStartsFiveCharactersLeftOfTheFrame) {
  LoadFixed(kIdQbxYf, 320, Spaced(617, {0, 100, 200}));
  Draw(PlotKind::Summary, kRect, 2);
  // "Kg/cm\xB2" has six characters; min(6, 5) * 100 = 500.
  ASSERT_FALSE(dc.TextsAt(kTitleY).empty());
  EXPECT_EQ(dc.TextsAt(kTitleY).front(), (Text{500, kTitleY, "Kg/cm\xB2"}));
}

TEST_F(PlotTest, SummaryCurveInMinutes) {
  LoadFixed(kIdQbxKe, 1234, Spaced(3000, {0, 750, -750}));  // times 0, 300, 600 s
  Draw(PlotKind::Summary);

  // x(t / 60): 0, 50, 100 -> 1000, 4000, 7000. y = -4000 + 3000 * (p + 1500) / 3000:
  // 0 -> -2500, 750 -> -1750, -750 -> -3250.
  const std::vector<Line> curve = {{1000, -2500, 4000, -1750}, {4000, -1750, 7000, -3250}};
  EXPECT_EQ(dc.Lines(PenId::kCurve), curve);
  const std::vector<Text> labels = {{500, kTimeLabelY, "0.00.00.0"},
                                    {1751, kTimeLabelY, "0:02:00.0"},
                                    {2951, kTimeLabelY, "0:04:00.0"},
                                    {4151, kTimeLabelY, "0:06:00.0"},
                                    {5351, kTimeLabelY, "0:08:00.0"}};
  EXPECT_EQ(dc.TextsAt(kTimeLabelY), labels);
}

TEST_F(PlotTest, OverviewCurveStopsAfterTheSegmentThatReachesTheRightEdge) {
  // Times 0, 10, ... 100 s; M = 40.0 s, so the window is 0 .. 400 and
  // x = 1000 + t * 15. Two samples at time 0 make a segment on the left
  // edge, which the overview draws.
  Series s = Spaced(100, {0, 300, 600, 900, 1200, 900, 600, 300, 0, 0, 0});
  s[1].time = 0;
  LoadFixed(kIdQbxKe, 1234, s);
  doc.m_nFrontEndEnd = 400;
  Draw(PlotKind::FrontEndOverview);

  // y = -4000 + (p + 1500): 0 -> -2500, 300 -> -2200, 600 -> -1900,
  // 900 -> -1600, 1200 -> -1300. Times 0, 0, 200, 300, 400: the segment
  // to 400 ends on the right edge, and the curve stops there.
  const std::vector<Line> curve = {
      {1000, -2500, 1000, -2200}, {1000, -2200, 4000, -1900}, {4000, -1900, 5500, -1600}, {5500, -1600, 7000, -1300}};
  EXPECT_EQ(dc.Lines(PenId::kCurve), curve);
  // x(M) = 7000 is on the right edge: no front-end marker.
  EXPECT_TRUE(dc.Lines(PenId::kFrontEnd).empty());
}

TEST_F(PlotTest, CloseUpSkipsSegmentsEndingOnTheLeftEdge) {
  // Times 0, 10, ... 300 s, pressures 10 a sample; M = 250.0 s: the window
  // is 2300 .. 2500 and x = 1000 + (t - 2300) * 30.
  std::vector<int> p;
  for (int i = 0; i <= 30; ++i) p.push_back(10 * i);
  LoadFixed(kIdQbxKe, 1234, Spaced(100, p));
  doc.m_nFrontEndEnd = 2500;
  Draw(PlotKind::FrontEndCloseUp);

  // Every segment up to the one ending at 230.0 s ends on the left edge.
  // y = -4000 + (p + 1500): 230 -> -2270, 240 -> -2260, 250 -> -2250.
  const std::vector<Line> curve = {{1000, -2270, 4000, -2260}, {4000, -2260, 7000, -2250}};
  EXPECT_EQ(dc.Lines(PenId::kCurve), curve);

  // Step 50; lines at l = 50, 100, 150: 1000 + l * 30. The labels show l,
  // not tmin + l, and the origin is "0.00.00.0".
  const std::vector<Line> vertical = {
      {2500, -1000, 2500, -4000}, {4000, -1000, 4000, -4000}, {5500, -1000, 5500, -4000}};
  EXPECT_EQ(dc.VerticalGrid(kRect), vertical);
  const std::vector<Text> labels = {{500, kTimeLabelY, "0.00.00.0"},
                                    {2051, kTimeLabelY, "0:00:05.0"},
                                    {3551, kTimeLabelY, "0:00:10.0"},
                                    {5051, kTimeLabelY, "0:00:15.0"}};
  EXPECT_EQ(dc.TextsAt(kTimeLabelY), labels);
}

TEST_F(PlotTest, FrontEndTitleCarriesTheSearchRange) {
  LoadFixed(kIdQbxKe, 1234, Spaced(100, {0, 10, 20, 30}));
  doc.m_nSearchRange = 75;
  Draw(PlotKind::FrontEndOverview);
  // 33 characters measured 2970 wide: 1000 + (6000 - 2970) / 2 = 2515.
  const std::vector<Text> title = {{700, kTitleY, "psi"}, {2515, kTitleY, "Front-end Plot (75% search range)"}};
  EXPECT_EQ(dc.TextsAt(kTitleY), title);
}

TEST_F(PlotTest, OpenCloseLabelsCountFromTheWindowStart) {
  std::vector<int> p(31, 100);
  LoadFixed(kIdQbxKe, 1234, Spaced(100, p));
  doc.m_nFrontEndEnd = 0;
  doc.m_nLastFrontEndEnd = 2000;
  Draw(PlotKind::OpenClose);

  // Window 1650 .. 2000, step 50; x = 1000 + l * 6000 / 350: 857.1, 1714.3,
  // 2571.4, 3428.6, 4285.7, 5142.9 for l = 50 .. 300.
  const std::vector<Line> vertical = {{1857, -1000, 1857, -4000}, {2714, -1000, 2714, -4000},
                                      {3571, -1000, 3571, -4000}, {4428, -1000, 4428, -4000},
                                      {5285, -1000, 5285, -4000}, {6142, -1000, 6142, -4000}};
  EXPECT_EQ(dc.VerticalGrid(kRect), vertical);
  // Origin: the time of tmin; the first label at 1858 - 450 = 1408 is on it.
  // The others show tmin + l: 1750, 1800, ... 1950.
  const std::vector<Text> labels = {{500, kTimeLabelY, "0:02:45.0"},  {2265, kTimeLabelY, "0:02:55.0"},
                                    {3122, kTimeLabelY, "0:03:00.0"}, {3979, kTimeLabelY, "0:03:05.0"},
                                    {4836, kTimeLabelY, "0:03:10.0"}, {5693, kTimeLabelY, "0:03:15.0"}};
  EXPECT_EQ(dc.TextsAt(kTimeLabelY), labels);
  // 15 characters, 1350 wide: 1000 + (6000 - 1350) / 2.
  EXPECT_EQ(dc.TextsAt(kTitleY).back(), (Text{3325, kTitleY, "Open/Close Plot"}));
}

TEST_F(PlotTest, AnalyzerCloseUpUnder20SecondsHasNoCurve) {
  // Times 0, 5, 10, ... s. Points 3 and 5: 10.0 s and 20.0 s, 10 s apart.
  LoadFixed(kIdQbxKe, 1234, Spaced(50, {0, 100, 320, 200, -12, 50, 40}));
  doc.m_bAnalyzerMode = 1;
  doc.m_nAnalyzerPointA = 3;
  doc.m_nAnalyzerPointB = 5;
  doc.m_nFrontEndEnd = 150;  // inside the window, yet nothing but the grid is drawn
  Draw(PlotKind::OpenClose, kRect, 1);

  EXPECT_TRUE(dc.Lines(PenId::kCurve).empty());
  EXPECT_TRUE(dc.Lines(PenId::kFrontEnd).empty());
  EXPECT_TRUE(dc.Lines(PenId::kAnalyzer).empty());
  // Window 100 .. 200: 100 / 8 = 12 -> 10; 200 / 10 = 20 > 8 -> 20.
  // x = 1000 + l * 60; labels tmin + l.
  const std::vector<Line> vertical = {
      {2200, -1000, 2200, -4000}, {3400, -1000, 3400, -4000}, {4600, -1000, 4600, -4000}, {5800, -1000, 5800, -4000}};
  EXPECT_EQ(dc.VerticalGrid(kRect), vertical);
  const std::vector<Text> labels = {{500, kTimeLabelY, "0:00:10.0"},
                                    {1751, kTimeLabelY, "0:00:12.0"},
                                    {2951, kTimeLabelY, "0:00:14.0"},
                                    {4151, kTimeLabelY, "0:00:16.0"},
                                    {5351, kTimeLabelY, "0:00:18.0"}};
  EXPECT_EQ(dc.TextsAt(kTimeLabelY), labels);
  // The read-out shows the raw psi samples although the axis is in bar.
  const std::string readOut = "Analyzer: 320psi at 0:00:10.0   (delta: 0:00:10.0)   -12psi at 0:00:20.0";
  const int width = static_cast<int>(readOut.size()) * kMeasuredCharWidth;
  const std::vector<Text> title = {{700, kTitleY, "bar"}, {1000 + (6000 - width) / 2, kTitleY, readOut}};
  EXPECT_EQ(dc.TextsAt(kTitleY), title);
  EXPECT_FALSE(dc.HorizontalGrid(kRect).empty());
}

TEST_F(PlotTest, AnalyzerCloseUpOf20SecondsHasItsCurve) {
  // Points 1 and 5: 0 and 20.0 s; x = 1000 + t * 30.
  LoadFixed(kIdQbxKe, 1234, Spaced(50, {0, 300, 600, 300, 0, 300}));
  doc.m_bAnalyzerMode = 1;
  doc.m_nAnalyzerPointA = 1;
  doc.m_nAnalyzerPointB = 5;
  Draw(PlotKind::OpenClose);
  // y = -4000 + (p + 1500). The segment to 20.0 s ends on the right edge.
  const std::vector<Line> curve = {
      {1000, -2500, 2500, -2200}, {2500, -2200, 4000, -1900}, {4000, -1900, 5500, -2200}, {5500, -2200, 7000, -2500}};
  EXPECT_EQ(dc.Lines(PenId::kCurve), curve);
}

TEST_F(PlotTest, SummaryMarkersOfTheAnalyzerAndTheFrontEnd) {
  // Times 0 .. 100 s every 10 s; window 0 .. 1000, x = 1000 + t * 6.
  LoadFixed(kIdQbxKe, 1234, Spaced(100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  doc.m_bAnalyzerMode = 1;
  doc.m_nAnalyzerPointA = 3;  // 20.0 s
  doc.m_nAnalyzerPointB = 8;  // 70.0 s
  doc.m_nFrontEndEnd = 450;
  Draw(PlotKind::Summary);

  const std::vector<Line> analyzer = {{2200, -4000, 2200, -1000}, {5200, -4000, 5200, -1000}};
  EXPECT_EQ(dc.Lines(PenId::kAnalyzer), analyzer);
  // Across the top edge, 40 either side: x = 1000 + 450 * 6.
  const std::vector<Line> frontEnd = {{3700, -1040, 3700, -960}};
  EXPECT_EQ(dc.Lines(PenId::kFrontEnd), frontEnd);
}

TEST_F(PlotTest, FrontEndMarkerInMinutes) {
  // Times 0, 300, 600 s: window 0 .. 100 in minutes; M = 150.0 s -> 25.
  LoadFixed(kIdQbxKe, 1234, Spaced(3000, {0, 10, 20}));
  doc.m_nFrontEndEnd = 1500;
  Draw(PlotKind::Summary);
  const std::vector<Line> frontEnd = {{2500, -1040, 2500, -960}};  // 1000 + 25 * 60
  EXPECT_EQ(dc.Lines(PenId::kFrontEnd), frontEnd);
}

TEST_F(PlotTest, OverviewWithoutFrontEndHasFrameTitleAndLabelsOnly) {
  LoadFixed(kIdQbxKe, 1234, Spaced(100, {0, 10, 20, 30, 40}));
  doc.m_nFrontEndEnd = 0;
  Draw(PlotKind::FrontEndOverview);
  // Window 0 .. 1, step 1: no line below 1, no curve.
  EXPECT_TRUE(dc.VerticalGrid(kRect).empty());
  EXPECT_TRUE(dc.Lines(PenId::kCurve).empty());
  EXPECT_EQ(dc.TextsAt(kTimeLabelY), (std::vector<Text>{{500, kTimeLabelY, "0.00.00.0"}}));
  EXPECT_EQ(dc.TextsAt(kTitleY).size(), 2u);
  EXPECT_EQ(dc.HorizontalGrid(kRect).size(), 6u);  // -1500 .. 1000 in steps of 500
}

TEST_F(PlotTest, PensPerUseAndThePreviousPenRestored) {
  LoadFixed(kIdQbxKe, 1234, Spaced(100, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  doc.m_bAnalyzerMode = 1;
  doc.m_nAnalyzerPointA = 2;
  doc.m_nAnalyzerPointB = 9;
  doc.m_nFrontEndEnd = 450;
  for (const PlotKind kind :
       {PlotKind::FrontEndOverview, PlotKind::FrontEndCloseUp, PlotKind::Summary, PlotKind::OpenClose}) {
    for (const PenId before : {PenId::kBox, PenId::kCurve}) {
      dc.drawn.clear();
      dc.SelectPen(before);
      Draw(kind);
      EXPECT_EQ(dc.pen(), before) << static_cast<int>(kind);
      // The caller's font is used and left alone.
      EXPECT_EQ(dc.font(), FontId::kText);
      for (const RecordingDc::Drawn& d : dc.drawn) {
        if (d.kind == RecordingDc::Drawn::kRect) {
          EXPECT_EQ(d.pen, PenId::kFrame);
        }
        if (d.kind != RecordingDc::Drawn::kLine) continue;
        const bool vertical = d.line.x1 == d.line.x2;
        const bool grid = (vertical && d.line.y1 == kRect.top && d.line.y2 == kRect.bottom) ||
                          (d.line.y1 == d.line.y2 && d.line.x1 == kRect.left && d.line.x2 == kRect.right);
        if (grid) {
          EXPECT_EQ(d.pen, PenId::kFrame) << static_cast<int>(kind);
        }
        EXPECT_NE(d.pen, PenId::kBox) << "a line with the caller's pen, kind " << static_cast<int>(kind);
      }
    }
  }
  // The summary draws all four pens' lines.
  dc.drawn.clear();
  Draw(PlotKind::Summary);
  EXPECT_FALSE(dc.Lines(PenId::kCurve).empty());
  EXPECT_EQ(dc.Lines(PenId::kAnalyzer).size(), 2u);
  EXPECT_EQ(dc.Lines(PenId::kFrontEnd).size(), 1u);
}

// --- The check's overlay ------------------------------------------------------

class PlotOverlayTest : public PlotTest {
 protected:
  // Samples 50 s apart up to 200 s: the summary's window is 0 .. 2000 tenths
  // in seconds, so x = 1000 + t * 6000 / 2000 = 1000 + 3 t. The scale
  // pressure 1234 psi: step 500 (1234 / 100 and / 200 are more than 2),
  // F = 1500, and y = -4000 + 3000 (p + 1500) / 3000 = p - 2500.
  void LoadSeconds() { LoadFixed(kIdQbxKe, 1234, Spaced(500, {0, 300, 600, 600, 300})); }

  // Index of the first element drawn with `pen`; the count when none.
  std::size_t FirstWith(PenId pen) const {
    for (std::size_t i = 0; i < dc.drawn.size(); ++i) {
      if (dc.drawn[i].pen == pen) return i;
    }
    return dc.drawn.size();
  }
  std::vector<Text> TextsInPen(PenId pen) const {
    std::vector<Text> out;
    for (const auto& d : dc.drawn) {
      if (d.kind == RecordingDc::Drawn::kText && d.pen == pen) out.push_back(d.text);
    }
    return out;
  }
};

TEST_F(PlotOverlayTest, BoundariesAreThinLinesNamedAtTheTopInThreeRows) {
  LoadSeconds();
  PlotOverlay overlay;
  overlay.boundaries = {{0, "Heat/bead-up"},       {250, "Soak"},     {1000, "Open/close"},
                        {1080, "Fusion build-up"}, {1900, "Cooling"}, {2600, "Late"}};
  DrawPlot(doc, dc, PlotKind::Summary, kRect, PlotUnitOf(0), &overlay);

  // 0 -> 1000 (the left edge: a name, no line); 250 -> 1750; 1000 -> 4000;
  // 1080 -> 4240; 1900 -> 6700; 2600 is past the window's end (2000):
  // clamped onto the right edge, left out with its name.
  const std::vector<Line> lines = {
      {1750, -4000, 1750, -1000}, {4000, -4000, 4000, -1000}, {4240, -4000, 4240, -1000}, {6700, -4000, 6700, -1000}};
  EXPECT_EQ(dc.Lines(PenId::kPhase), lines);
  // Names at x + cw / 4 = x + 25, tops at -1000 - ch / 4 - row * ch =
  // -1050, -1250, -1450, then the first row again. "Cooling" (700 wide)
  // from 6725 would pass 7000, so it stands left of its line: 6700 - 25 - 700.
  const std::vector<Text> names = {{1025, -1050, "Heat/bead-up"},
                                   {1775, -1250, "Soak"},
                                   {4025, -1450, "Open/close"},
                                   {4265, -1050, "Fusion build-up"},
                                   {5975, -1250, "Cooling"}};
  EXPECT_EQ(TextsInPen(PenId::kPhase), names);
  // Over the curve, and the plot's own pen selected again at the end.
  EXPECT_GT(FirstWith(PenId::kPhase), FirstWith(PenId::kCurve));
  EXPECT_EQ(dc.pen(), PenId::kBox);
}

TEST_F(PlotOverlayTest, BandsAreHatchedBetweenTheirLimitsUnderTheCurve) {
  LoadSeconds();
  PlotOverlay overlay;
  // 280.4 -> 280 -> y -2220; 420.6 -> 421 -> y -2079; 100 .. 1800 tenths
  // -> x 4000 .. 6400. Hatch every 50 from the lower limit while below the
  // upper one, then the upper limit itself.
  overlay.bands.push_back({280.4, 420.6, 1000, 1800});
  // No stretch of time: the whole width. 100 -> -2400, 150 -> -2350: one
  // hatch line and the upper limit.
  overlay.bands.push_back({100, 150, std::nullopt, std::nullopt});
  // Above full scale (1500): both limits clamp onto the top edge, no height.
  overlay.bands.push_back({1600, 1800, std::nullopt, std::nullopt});
  DrawPlot(doc, dc, PlotKind::Summary, kRect, PlotUnitOf(0), &overlay);

  const std::vector<Line> band = {{4000, -2220, 6400, -2220}, {4000, -2170, 6400, -2170}, {4000, -2120, 6400, -2120},
                                  {4000, -2079, 6400, -2079}, {1000, -2400, 7000, -2400}, {1000, -2350, 7000, -2350}};
  EXPECT_EQ(dc.Lines(PenId::kBand), band);
  EXPECT_LT(FirstWith(PenId::kBand), FirstWith(PenId::kCurve));
}

TEST_F(PlotOverlayTest, PressuresAreConvertedByThePlotsOwnScaleInBar) {
  LoadSeconds();
  // In bar (14.5 psi a bar) the axis runs to F = 100 bar: 1234 / 14.5
  // = 85, step 50 (85 / 10 and / 20 are more than 2), (85 / 50) * 50 + 50 =
  // 100, FSraw = 1450 psi. y = -4000 + 3000 (p + 1450) / 2900: 290 psi ->
  // -4000 + 5220000 / 2900 = -2200; 385 -> -4000 + 5505000 / 2900 = -2102
  // (1898.3 truncated). The limits stay psi: the axis's own factor does it.
  PlotOverlay overlay;
  overlay.bands.push_back({290, 385, std::nullopt, std::nullopt});
  DrawPlot(doc, dc, PlotKind::Summary, kRect, PlotUnitOf(1), &overlay);
  const std::vector<Line> band = {{1000, -2200, 7000, -2200}, {1000, -2150, 7000, -2150}, {1000, -2102, 7000, -2102}};
  EXPECT_EQ(dc.Lines(PenId::kBand), band);
}

TEST_F(PlotOverlayTest, AMinutesAxisPlacesTheOverlayByTenthsOfAMinute) {
  // Times 0, 300, 600 s: the axis counts tenths of a minute, 0 .. 100, and
  // x = 1000 + (t / 60) * 60.
  LoadFixed(kIdQbxKe, 1234, Spaced(3000, {0, 750, -750}));
  PlotOverlay overlay;
  // 3000 / 60 = 50 -> 4000; 3059 / 60 = 50 as well (truncated); 1500 -> 25
  // -> 2500; 4500 -> 75 -> 5500.
  overlay.boundaries = {{3000, "A"}, {3059, "B"}};
  overlay.bands.push_back({300, 340, 1500, 4500});
  DrawPlot(doc, dc, PlotKind::Summary, kRect, PlotUnitOf(0), &overlay);
  const std::vector<Line> lines = {{4000, -4000, 4000, -1000}, {4000, -4000, 4000, -1000}};
  EXPECT_EQ(dc.Lines(PenId::kPhase), lines);
  // 300 -> -2200, 340 -> -2160: no hatch between, the two limits.
  const std::vector<Line> band = {{2500, -2200, 5500, -2200}, {2500, -2160, 5500, -2160}};
  EXPECT_EQ(dc.Lines(PenId::kBand), band);
}

TEST_F(PlotOverlayTest, AnEmptyOverlayDrawsWhatThePlotAlwaysDrew) {
  LoadSeconds();
  Draw(PlotKind::Summary);
  const auto without = dc.drawn;
  dc.drawn.clear();
  const PlotOverlay empty;
  DrawPlot(doc, dc, PlotKind::Summary, kRect, PlotUnitOf(0), &empty);
  ASSERT_EQ(dc.drawn.size(), without.size());
  for (std::size_t i = 0; i < without.size(); ++i) {
    EXPECT_EQ(dc.drawn[i].line, without[i].line) << i;
    EXPECT_EQ(dc.drawn[i].text, without[i].text) << i;
    EXPECT_EQ(dc.drawn[i].pen, without[i].pen) << i;
  }
}

}  // namespace
}  // namespace kestrova
