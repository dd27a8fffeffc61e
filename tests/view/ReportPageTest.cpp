// The report page drawn on the recording device: where the boxes, texts,
// report lines and logo go for given font metrics. The plots' contents are
// another suite's; here only what lies around them.
#include "view/ReportPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/RecordingDeviceContext.h"
#include "report/RecordLayout.h"
#include "support/ReportFixture.h"

namespace kestrova {
namespace {

// Metrics chosen so that every quarter and half of ch is a whole number or
// truncates visibly (cw, ch per font, in FontId order).
FontTable TestFonts() {
  FontTable fonts;
  fonts[static_cast<std::size_t>(FontId::kText)] = {80, 132};
  fonts[static_cast<std::size_t>(FontId::kSmall)] = {50, 84};
  fonts[static_cast<std::size_t>(FontId::kTitle)] = {200, 200};
  fonts[static_cast<std::size_t>(FontId::kControllerLines)] = {110, 180};
  fonts[static_cast<std::size_t>(FontId::kControllerSmall)] = {60, 92};
  fonts[static_cast<std::size_t>(FontId::kControllerTitle)] = {220, 220};
  fonts[static_cast<std::size_t>(FontId::kFourUp)] = {64, 106};
  fonts[static_cast<std::size_t>(FontId::kControllerLinesNarrow)] = {100, 170};
  return fonts;
}

constexpr const char* kVersion = "9.9";
// The full identification text as the display list writes it (UTF-8).
constexpr const char* kFullText =
    "Tovrane Kestrova  Version 9.9  \u00a9 2026 Tovrane. All rights reserved.  Tovrane Fusion Systems  Tel. +1 555 "
    "0142";

class ReportPageTest : public test::ReportFixture {
 protected:
  std::vector<std::string> Draw(bool printing = false, const FontTable& fonts = TestFonts()) {
    RecordingDeviceContext dc(fonts, printing);
    outcome = page.Draw(doc, dc);
    return dc.Primitives();
  }
  // The primitives that begin with `prefix`, in drawing order.
  static std::vector<std::string> Starting(const std::vector<std::string>& all, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& p : all) {
      if (p.starts_with(prefix)) found.push_back(p);
    }
    return found;
  }
  // The texts drawn in `font`, in drawing order.
  static std::vector<std::string> InFont(const std::vector<std::string>& all, const std::string& font) {
    std::vector<std::string> found;
    for (const std::string& p : all) {
      if (!p.starts_with("text ")) continue;
      // "text X Y FONT ..."
      const std::size_t x = p.find(' ', 5);
      const std::size_t y = p.find(' ', x + 1);
      if (p.compare(y + 1, font.size() + 2, font + " \"") == 0) found.push_back(p);
    }
    return found;
  }
  static bool Has(const std::vector<std::string>& all, const std::string& primitive) {
    return std::find(all.begin(), all.end(), primitive) != all.end();
  }
  void LoadController(const std::string& identifier) {
    ControllerFields fields;
    fields.identifier = identifier;
    Load(fields);
    doc.m_strPathName = "/reports/joint.wdx";
  }
  void LoadLogger(const std::string& identifier = std::string(kIdQbxKe)) {
    FixedLoggerFields fields;
    fields.identifier = identifier;
    Load(fields);
    doc.m_strPathName = "/reports/joint.wdx";
  }

  ReportPage page{kVersion};
  PageOutcome outcome = PageOutcome::kAnalyzer;
};

TEST_F(ReportPageTest, DataLoggerPageDrawsTheFourBoxesFirst) {
  for (const std::string_view id : {kIdQbxKe, kIdQbxYf}) {
    LoadLogger(std::string(id));
    const auto all = Draw();
    ASSERT_GE(all.size(), 4u) << id;
    EXPECT_EQ(all[0], "rect 500 -600 7500 -3100") << id;
    EXPECT_EQ(all[1], "rect 500 -3300 7500 -5300") << id;
    EXPECT_EQ(all[2], "rect 500 -5500 7500 -7500") << id;
    EXPECT_EQ(all[3], "rect 500 -7700 7500 -9700") << id;
    EXPECT_EQ(outcome, PageOutcome::kReport);
  }
  // The packed family builds its report from its own record layout.
  Load(PackedLoggerFields{});
  const auto all = Draw();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[0], "rect 500 -600 7500 -3100");
  EXPECT_EQ(all[3], "rect 500 -7700 7500 -9700");
}

TEST_F(ReportPageTest, PlotRectanglesAreTheBoxesShrunkByTheTextMetrics) {
  struct Case {
    FontMetrics text;
    std::array<PageRect, 3> rects;
  };
  const Case cases[] = {
      // left + 6 cw, top - 2 ch, right - cw, bottom + 2 ch
      {{80, 132}, {{{980, -3564, 7420, -5036}, {980, -5764, 7420, -7236}, {980, -7964, 7420, -9436}}}},
      {{80, 133}, {{{980, -3566, 7420, -5034}, {980, -5766, 7420, -7234}, {980, -7966, 7420, -9434}}}},
      {{100, 166}, {{{1100, -3632, 7400, -4968}, {1100, -5832, 7400, -7168}, {1100, -8032, 7400, -9368}}}},
  };
  for (const Case& c : cases) {
    const auto rects = DataLoggerPlotRects(c.text);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rects[i], c.rects[i]) << "cw " << c.text.cw << " ch " << c.text.ch << " plot " << i;
    }
  }
}

TEST_F(ReportPageTest, TitleIsCentredOnTheWidthTheDeviceMeasures) {
  // The recording device counts 11/20 ch a title character: 20 characters.
  LoadLogger();
  // 20 x 200 x 11 / 20 = 2200; (8500 - 2200) / 2 = 3150.
  EXPECT_TRUE(Has(Draw(), "text 3150 -200 title \"Tovrane Joint Report\""));
  LoadController(std::string(kIdZvkKe));
  // 20 x 220 x 11 / 20 = 2420; (8500 - 2420) / 2 = 3040.
  EXPECT_TRUE(Has(Draw(), "text 3040 -500 controller-title \"Tovrane Joint Report\""));
  // An odd difference truncates: 20 x 213 x 11 / 20 = 2343, 6157 / 2 = 3078.
  FontTable fonts = TestFonts();
  fonts[static_cast<std::size_t>(FontId::kTitle)] = {213, 213};
  LoadLogger();
  EXPECT_TRUE(Has(Draw(false, fonts), "text 3078 -200 title \"Tovrane Joint Report\""));
}

TEST_F(ReportPageTest, DataLoggerHeaderTextsSitAroundTheBoxesInTheSmallFont) {
  LoadLogger();
  const auto texts = Starting(Draw(), "text ");
  // small: cw 50, ch 84; x = 500 + 25; file line -600 + 84 + 21; the others
  // a quarter line below the box edges.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[1], "text 525 -495 small \"/reports/joint.wdx\"");
  EXPECT_EQ(texts[2], "text 525 -3121 small \"Velkor DataLog 2.14  \u00a9 2026\"");
  EXPECT_EQ(texts[3], std::string("text 525 -9721 small \"") + kFullText + "\"");
}

TEST_F(ReportPageTest, DataLoggerLinesRunInTwoColumnsSplitByCaret) {
  LoadLogger();
  doc.m_reportLines = {"L1", "L2", "^", "R1", "^x", "S1"};
  // text: cw 80, ch 132; x = 500 + 80; top = 132 / 4 - 600 = -567, and each
  // line first moves down by ch. A line starting with a caret is not drawn:
  // the next lines go 4000 to the right, back at the top.
  const std::vector<std::string> expected{
      "text 580 -699 text \"L1\"",
      "text 580 -831 text \"L2\"",
      "text 4580 -699 text \"R1\"",
      "text 8580 -699 text \"S1\"",
  };
  const auto lines = InFont(Draw(), "text");
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expected);
  for (const std::string& line : lines) EXPECT_EQ(line.find("\"^"), std::string::npos) << line;
}

TEST_F(ReportPageTest, DataLoggerLinesKeepBlankLinesAtFullHeight) {
  LoadLogger();
  doc.m_reportLines = {"A", " ", "B"};
  const auto lines = InFont(Draw(), "text");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "text 580 -699 text \"A\"");
  EXPECT_EQ(lines[1], "text 580 -831 text \" \"");
  EXPECT_EQ(lines[2], "text 580 -963 text \"B\"");
}

TEST_F(ReportPageTest, ControllerPageBoxTextsAndIdentificationLines) {
  LoadController(std::string(kIdZvkKe));
  const auto all = Draw();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], "rect 2000 -1000 6630 -8900");
  EXPECT_EQ(Starting(all, "rect ").size(), 1u);
  // controller small: cw 60, ch 92 -> x 2030, y -1000 + 92 + 23 and
  // -8900 - 23; the identification lines are spaced with the small font
  // (cw 50, ch 84): x 2025, y -8900 - 2 x 21 - 84 and -8900 - 168 - 3 x 21.
  const std::vector<std::string> expected{
      "text 2030 -885 controller-small \"/reports/joint.wdx\"",
      "text 2030 -8923 controller-small \"Praxon FusionPro 3.07  \u00a9 2026\"",
      "text 2025 -9026 controller-small \"Tovrane Kestrova  Version 9.9\"",
      "text 2025 -9131 controller-small \"\u00a9 2026 Tovrane. All rights reserved.  Tovrane Fusion Systems  Tel. +1 "
      "555 0142\"",
  };
  EXPECT_EQ(InFont(all, "controller-small"), expected);
  EXPECT_TRUE(InFont(all, "small").empty());
}

TEST_F(ReportPageTest, ControllerLinesUseTheirFontsHeightForMarginAndSteps) {
  struct Case {
    std::string_view identifier;
    std::string font;
    std::vector<std::string> expected;
  };
  // Lines: "A1", " ", "A2", "^", "B1", "-", "B2".
  const Case cases[] = {
      // ch 180: x = 2000 + 180, top = -1000 + 45; a one-character line
      // moves down 90 and is not drawn; the caret moves 3550 right.
      {kIdZvkKe,
       "controller-lines",
       {"text 2180 -1135 controller-lines \"A1\"", "text 2180 -1405 controller-lines \"A2\"",
        "text 5730 -1135 controller-lines \"B1\"", "text 5730 -1405 controller-lines \"B2\""}},
      // ch 170: x = 2170, top = -1000 + 42; half a line is 85.
      {kIdZvkUz,
       "controller-lines-narrow",
       {"text 2170 -1128 controller-lines-narrow \"A1\"", "text 2170 -1383 controller-lines-narrow \"A2\"",
        "text 5720 -1128 controller-lines-narrow \"B1\"", "text 5720 -1383 controller-lines-narrow \"B2\""}},
  };
  for (const Case& c : cases) {
    LoadController(std::string(c.identifier));
    doc.m_reportLines = {"A1", " ", "A2", "^", "B1", "-", "B2"};
    const auto all = Draw();
    EXPECT_EQ(InFont(all, c.font), c.expected) << c.identifier;
    EXPECT_TRUE(InFont(all, "text").empty()) << c.identifier;
  }
}

TEST_F(ReportPageTest, LongPathsGiveWayToTheFileName) {
  struct Case {
    std::size_t length;
    bool replaced;
  };
  const Case cases[] = {{120, false}, {121, true}, {200, true}, {19, false}};
  for (const Case& c : cases) {
    const std::string name = "joint.wdx";
    const std::string path = "/" + std::string(c.length - 1 - name.size() - 1, 'd') + "/" + name;
    ASSERT_EQ(path.size(), c.length);
    LoadLogger();
    doc.m_strPathName = path;
    EXPECT_EQ(FileLine(doc), c.replaced ? name : path) << c.length;
    const std::string shown = c.replaced ? name : path;
    EXPECT_TRUE(Has(Draw(), "text 525 -495 small \"" + shown + "\"")) << c.length;
  }
}

TEST_F(ReportPageTest, EquipmentTextMarksOnlyTheFirstFeFfPair) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Velkor DataLog 2.14 \xFE\xFF 2026", "Velkor DataLog 2.14  \xA9 2026"},
      {"Velkor DataLog 2.14 (c) 2026", "Velkor DataLog 2.14 (c) 2026"},
      {"\xFE\xFF\xFE\xFF", " \xA9\xFE\xFF"},
      {"A\xFF\xFE", "A\xFF\xFE"},
      {"", ""},
  };
  for (const Case& c : cases) {
    FixedLoggerFields fields;
    fields.equipmentText = c.text;
    Load(fields);
    EXPECT_EQ(EquipmentText(doc), c.shown) << c.text;
  }
}

TEST_F(ReportPageTest, EquipmentTextIsBytes11To51UpToTheFirstNul) {
  RecordBuilder record(kIdQbxKe, "");
  for (std::size_t i = 11; i <= 52; ++i) record.U8(i, 'a' + static_cast<int>(i % 26));
  Load(record.Take());
  // Bytes 11 .. 51, 41 characters: 11 .. 25 are 'l' .. 'z', 26 .. 51 are
  // 'a' .. 'z'; byte 52 ('a') lies past the field.
  EXPECT_EQ(EquipmentText(doc), "lmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");

  RecordBuilder withNul(kIdQbxKe, "");
  withNul.U8(11, 'Q').U8(12, 0).U8(13, 'R');
  Load(withNul.Take());
  EXPECT_EQ(EquipmentText(doc), "Q");
}

TEST_F(ReportPageTest, LogoOnlyWhenPrinting) {
  struct Case {
    bool controller;
    bool printing;
    std::vector<std::string> bitmaps;
  };
  // Half of 4037 x 1476 pixels: 2018 x 738, at (8500 - 2018) / 2 = 3241.
  const Case cases[] = {
      {false, true, {"bitmap 3241 -9900 2018 738"}},
      {true, true, {"bitmap 3241 -9400 2018 738"}},
      {false, false, {}},
      {true, false, {}},
  };
  for (const Case& c : cases) {
    if (c.controller)
      LoadController(std::string(kIdZvkKe));
    else
      LoadLogger();
    EXPECT_EQ(Starting(Draw(c.printing), "bitmap "), c.bitmaps) << c.controller << c.printing;
  }
}

TEST_F(ReportPageTest, FontHeightsFollowTheScreensDotsPerInch) {
  struct Case {
    FontId font;
    int at96;
    int at120;
  };
  // size x dpi / 720, truncated.
  const Case cases[] = {
      {FontId::kText, 133, 166},           {FontId::kSmall, 80, 100},
      {FontId::kTitle, 213, 266},          {FontId::kControllerLines, 186, 233},
      {FontId::kControllerSmall, 93, 116}, {FontId::kControllerTitle, 213, 266},
      {FontId::kFourUp, 106, 133},         {FontId::kControllerLinesNarrow, 173, 216},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FontCharHeight(c.font, 96), c.at96) << static_cast<int>(c.font);
    EXPECT_EQ(FontCharHeight(c.font, 120), c.at120) << static_cast<int>(c.font);
  }
}

TEST_F(ReportPageTest, OnA120DpiScreenTextOffsetsAreAQuarterLarger) {
  // The first report line's top lies 100 below the text box at 96 dpi
  // (133 / 4 - 133 = -100) and 125 below it at 120 dpi (166 / 4 - 166).
  LoadLogger();
  doc.m_reportLines = {"A", "B"};
  struct Case {
    int dpi;
    std::string first;
  };
  const Case cases[] = {{96, "text 580 -700 text \"A\""}, {120, "text 600 -725 text \"A\""}};
  for (const Case& c : cases) {
    FontTable fonts = TestFonts();
    const int ch = FontCharHeight(FontId::kText, c.dpi);
    fonts[static_cast<std::size_t>(FontId::kText)] = {c.dpi == 96 ? 80 : 100, ch};
    const auto lines = InFont(Draw(false, fonts), "text");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first) << c.dpi;
  }
}

TEST_F(ReportPageTest, NoReportDrawsNothingAndAsksForAnEmptyScrollArea) {
  const auto all = Draw(true);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(outcome, PageOutcome::kNoReport);
  EXPECT_STREQ(kApplicationTitle, "Tovrane Kestrova");
}

TEST_F(ReportPageTest, OneReportLineOrAnUnknownIdentifierDrawsNothing) {
  LoadLogger();
  doc.m_reportLines = {"only"};
  EXPECT_TRUE(Draw(true).empty());
  EXPECT_EQ(outcome, PageOutcome::kReport);

  LoadController(std::string(kIdZvkUz));
  doc.m_reportLines.clear();
  EXPECT_TRUE(Draw(true).empty());

  Load(RecordBuilder("ABC DE", "Other 1.0").Resize(400).Take());
  doc.m_reportLines = {"one", "two"};
  EXPECT_TRUE(Draw(true).empty());
  EXPECT_EQ(outcome, PageOutcome::kReport);
}

TEST_F(ReportPageTest, ThePreviousFontIsSelectedAgain) {
  for (const std::string_view id : {kIdQbxKe, kIdZvkKe, kIdZvkUz}) {
    if (id == kIdQbxKe)
      LoadLogger();
    else
      LoadController(std::string(id));
    RecordingDeviceContext dc(TestFonts(), true);
    dc.SelectFont(FontId::kFourUp);
    page.Draw(doc, dc);
    EXPECT_EQ(dc.CurrentFont(), FontId::kFourUp) << id;
  }
}

// Forwards to a recording device and notes the background of every text.
class BackgroundSpy final : public DeviceContext {
 public:
  explicit BackgroundSpy(RecordingDeviceContext& inner) : inner_(inner) {}
  FontId SelectFont(FontId font) override { return inner_.SelectFont(font); }
  PenId SelectPen(PenId pen) override { return inner_.SelectPen(pen); }
  const FontTable& Fonts() const override { return inner_.Fonts(); }
  void TextOut(int x, int y, const std::string& text) override {
    transparent.push_back(inner_.TransparentText());
    inner_.TextOut(x, y, text);
  }
  int TextWidth(const std::string& text) override { return inner_.TextWidth(text); }
  void MoveTo(int x, int y) override { inner_.MoveTo(x, y); }
  void LineTo(int x, int y) override { inner_.LineTo(x, y); }
  void Rectangle(int l, int t, int r, int b) override { inner_.Rectangle(l, t, r, b); }
  void DrawLogo(int x, int y, int w, int h) override { inner_.DrawLogo(x, y, w, h); }
  void SetTransparentText(bool on) override { inner_.SetTransparentText(on); }
  bool IsPrinting() const override { return inner_.IsPrinting(); }
  std::vector<bool> transparent;

 private:
  RecordingDeviceContext& inner_;
};

TEST_F(ReportPageTest, AnalyzerPageHasTransparentTextBoxesHeaderAndLines) {
  LoadLogger();
  doc.m_bAnalyzerMode = 1;
  doc.m_nAnalyzerPointA = 1;
  doc.m_nAnalyzerPointB = 2;
  doc.m_reportLines = {"L1", "^", "R1"};
  RecordingDeviceContext dc(TestFonts(), true);
  BackgroundSpy spy(dc);
  EXPECT_EQ(page.Draw(doc, spy), PageOutcome::kAnalyzer);
  const auto& all = dc.Primitives();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
            (std::vector<std::string>{"rect 500 -600 7500 -3100", "rect 500 -3300 7500 -5300",
                                      "rect 500 -5500 7500 -7500", "rect 500 -7700 7500 -9700"}));
  EXPECT_TRUE(Has(all, "text 3150 -200 title \"Tovrane Joint Report\""));
  EXPECT_TRUE(Has(all, std::string("text 525 -9721 small \"") + kFullText + "\""));
  EXPECT_TRUE(Has(all, "bitmap 3241 -9900 2018 738"));
  EXPECT_TRUE(Has(all, "text 580 -699 text \"L1\""));
  EXPECT_TRUE(Has(all, "text 4580 -699 text \"R1\""));
  ASSERT_FALSE(spy.transparent.empty());
  for (const bool t : spy.transparent) EXPECT_TRUE(t);
  EXPECT_FALSE(dc.TransparentText());

  // Other pages keep the opaque default.
  doc.m_bAnalyzerMode = 0;
  spy.transparent.clear();
  page.Draw(doc, spy);
  ASSERT_FALSE(spy.transparent.empty());
  for (const bool t : spy.transparent) EXPECT_FALSE(t);
}

TEST_F(ReportPageTest, AnalyzerPageWithOneLineDrawsNothing) {
  LoadLogger();
  doc.m_bAnalyzerMode = 1;
  doc.m_reportLines = {"only"};
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(outcome, PageOutcome::kAnalyzer);
}

TEST(PageIdentificationTextsTest, JoinedWithTheGivenSeparator) {
  const IdentificationTexts page("  ", "1.2.3");
  EXPECT_EQ(page.Short(), "Tovrane Kestrova  Version 1.2.3");
  EXPECT_EQ(page.Legal(), "\xA9 2026 Tovrane. All rights reserved.  Tovrane Fusion Systems  Tel. +1 555 0142");
  EXPECT_EQ(page.Full(),
            "Tovrane Kestrova  Version 1.2.3  \xA9 2026 Tovrane. All rights reserved.  Tovrane Fusion Systems  Tel. +1 "
            "555 0142");
  const IdentificationTexts about("\n", "1.2.3");
  EXPECT_EQ(about.Full(),
            "Tovrane Kestrova\nVersion 1.2.3\n\xA9 2026 Tovrane. All rights reserved.\nTovrane Fusion Systems\nTel. +1 "
            "555 0142");
}

// --- The display list ---------------------------------------------------------

TEST(DisplayListTest, MetricsFirstThenPrimitivesInDrawingOrder) {
  FontTable fonts = TestFonts();
  RecordingDeviceContext dc(fonts, false);
  dc.Rectangle(1, -2, 3, -4);
  dc.SelectPen(PenId::kCurve);
  dc.MoveTo(10, -20);
  dc.LineTo(30, -40);
  dc.SelectPen(PenId::kFrontEnd);
  dc.LineTo(50, -60);
  dc.SelectFont(FontId::kControllerLinesNarrow);
  dc.TextOut(7, -8,
             "8\"  DR 11 \xB0"
             "F \xA9");
  dc.DrawLogo(3241, -9900, 2018, 738);
  EXPECT_EQ(dc.DisplayList(),
            "metrics text 80 132\n"
            "metrics small 50 84\n"
            "metrics title 200 200\n"
            "metrics controller-lines 110 180\n"
            "metrics controller-small 60 92\n"
            "metrics controller-title 220 220\n"
            "metrics four-up 64 106\n"
            "metrics controller-lines-narrow 100 170\n"
            "rect 1 -2 3 -4\n"
            "line 10 -20 30 -40 curve\n"
            "line 30 -40 50 -60 front-end\n"
            "text 7 -8 controller-lines-narrow \"8\"\"  DR 11 \u00b0F \u00a9\"\n"
            "bitmap 3241 -9900 2018 738\n");
}

TEST(DisplayListTest, EveryPenAndFontHasItsName) {
  const std::pair<PenId, std::string> pens[] = {{PenId::kBox, "box"},
                                                {PenId::kFrame, "frame"},
                                                {PenId::kCurve, "curve"},
                                                {PenId::kAnalyzer, "analyzer"},
                                                {PenId::kFrontEnd, "front-end"}};
  for (const auto& [pen, name] : pens) {
    RecordingDeviceContext dc(TestFonts(), false);
    EXPECT_EQ(dc.SelectPen(pen), PenId::kBox);
    dc.LineTo(1, -1);
    EXPECT_EQ(dc.Primitives().at(0), "line 0 0 1 -1 " + name);
  }
  const std::pair<FontId, std::string> fonts[] = {{FontId::kText, "text"},
                                                  {FontId::kSmall, "small"},
                                                  {FontId::kTitle, "title"},
                                                  {FontId::kControllerLines, "controller-lines"},
                                                  {FontId::kControllerSmall, "controller-small"},
                                                  {FontId::kControllerTitle, "controller-title"},
                                                  {FontId::kFourUp, "four-up"},
                                                  {FontId::kControllerLinesNarrow, "controller-lines-narrow"}};
  for (const auto& [font, name] : fonts) {
    RecordingDeviceContext dc(TestFonts(), false);
    dc.SelectFont(font);
    dc.TextOut(0, 0, "\"");
    EXPECT_EQ(dc.Primitives().at(0), "text 0 0 " + name + " \"\"\"\"");
  }
}

TEST(DisplayListTest, TextWidthIsMonospacedExceptForTheTitleFonts) {
  RecordingDeviceContext dc(TestFonts(), true);
  EXPECT_TRUE(dc.IsPrinting());
  const std::pair<FontId, int> cases[] = {
      {FontId::kText, 5 * 80},
      {FontId::kSmall, 5 * 50},
      {FontId::kControllerLines, 5 * 110},
      {FontId::kFourUp, 5 * 64},
      {FontId::kControllerSmall, 5 * 60},
      {FontId::kControllerLinesNarrow, 5 * 100},
      // 5 x 200 x 11 / 20 = 550; 5 x 220 x 11 / 20 = 605.
      {FontId::kTitle, 550},
      {FontId::kControllerTitle, 605},
  };
  for (const auto& [font, width] : cases) {
    dc.SelectFont(font);
    EXPECT_EQ(dc.TextWidth("a\xB0 \"b"), width) << static_cast<int>(font);
  }
  EXPECT_FALSE(RecordingDeviceContext(TestFonts(), false).IsPrinting());
}

TEST_F(ReportPageTest, ACheckOverlayGoesOnTheSummaryPlotAloneAndOnlyWhenGiven) {
  LoadLogger();
  const auto plain = Draw();
  // A source that has nothing to add leaves every primitive as it was.
  std::vector<bool> asked;
  page.SetOverlaySource([&asked](const CKestrovaDoc&, bool printing) -> std::optional<PlotOverlay> {
    asked.push_back(printing);
    return std::nullopt;
  });
  EXPECT_EQ(Draw(), plain);
  EXPECT_EQ(Draw(true).size(), Draw(true).size());
  EXPECT_EQ(asked, (std::vector<bool>{false, true, true}));

  page.SetOverlaySource([](const CKestrovaDoc&, bool) -> std::optional<PlotOverlay> {
    PlotOverlay overlay;
    overlay.boundaries = {{0, "Soak"}};
    overlay.bands.push_back({0, 1, std::nullopt, std::nullopt});
    return overlay;
  });
  const auto all = Draw();
  // The summary plot is the third box shrunk by the text metrics (cw 80,
  // ch 132): 500 + 480 = 980 to 7500 - 80 = 7420, top -7700 - 264 = -7964.
  // The boundary at 0 is on the left edge: its name at 980 + 80 / 4, top
  // -7964 - 132 / 4.
  EXPECT_TRUE(Has(all, "text 1000 -7997 text \"Soak\""));
  std::size_t bandLines = 0;
  for (const std::string& line : Starting(all, "line ")) {
    if (!line.ends_with(" band")) continue;
    ++bandLines;
    EXPECT_TRUE(line.starts_with("line 980 ")) << line;
    EXPECT_NE(line.find(" 7420 "), std::string::npos) << line;
  }
  EXPECT_GT(bandLines, 0u);
  // The controller page has no plot to put it on.
  LoadController(std::string(kIdZvkKe));
  for (const std::string& p : Draw()) EXPECT_FALSE(p.ends_with(" band") || p.ends_with(" phase")) << p;
}

}  // namespace
}  // namespace kestrova
