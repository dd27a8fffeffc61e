// The analyzer without its dialog: when it can run, the points it starts
// at, the slider rules, the labels, and the page drawn anew at each move.
#include "view/CDlgAnalyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RecordingDeviceContext.h"
#include "report/RecordBuilder.h"
#include "support/ReportFixture.h"
#include "view/ReportPage.h"

namespace kestrova {
namespace {

FontTable TestFonts() {
  FontTable fonts;
  for (FontMetrics& f : fonts) f = {80, 133};
  return fonts;
}

class AnalyzerTest : public test::ReportFixture {
 protected:
  // A fixed record of `n` samples a second apart, pressure 10 x i psi; the
  // first element's time word is the full scale, and its time counts as 0.
  void LoadSamples(int n) {
    FixedLoggerFields fields;
    fields.samples.push_back({2000, 0});
    for (int i = 1; i < n; ++i) {
      fields.samples.push_back({static_cast<std::uint16_t>(10 * i), static_cast<std::int16_t>(10 * i)});
    }
    Load(fields);
    doc.AddUpdateListener([this] { ++redraws; });
  }
  std::string Page() {
    RecordingDeviceContext dc(TestFonts(), false);
    ReportPage("9.9").Draw(doc, dc);
    return dc.DisplayList();
  }
  static bool HasText(const std::string& list, const std::string& text) {
    return list.find(" \"" + text + "\"\n") != std::string::npos;
  }

  CDlgAnalyzer analyzer{doc};
  int redraws = 0;
};

TEST_F(AnalyzerTest, RunsOnlyOnACurveOfTwoSamplesOrMore) {
  EXPECT_FALSE(CDlgAnalyzer::CanAnalyze(doc));
  Load(ControllerFields{});
  EXPECT_FALSE(CDlgAnalyzer::CanAnalyze(doc));
  LoadSamples(1);
  EXPECT_FALSE(CDlgAnalyzer::CanAnalyze(doc));
  LoadSamples(2);
  EXPECT_TRUE(CDlgAnalyzer::CanAnalyze(doc));
}

TEST_F(AnalyzerTest, FiveHundredSamplesStartAtTheFirstAndTheLast) {
  LoadSamples(500);
  analyzer.Begin();
  EXPECT_EQ(analyzer.SampleCount(), 500);
  EXPECT_EQ(analyzer.First(), 1);
  EXPECT_EQ(analyzer.Second(), 500);
  EXPECT_EQ(CDlgAnalyzer::Label(analyzer.First()), "#1");
  EXPECT_EQ(CDlgAnalyzer::Label(analyzer.Second()), "#500");
  EXPECT_EQ(redraws, 1);
  // The close-up spans the whole recording: 0 to 499.0 s, 0 to 4990 psi.
  const std::string page = Page();
  EXPECT_TRUE(HasText(page, "Analyzer: 0psi at 0:00:00.0   (delta: 0:08:19.0)   4990psi at 0:08:19.0")) << page;
  EXPECT_TRUE(HasText(page, "Summary Plot (500 data points)")) << page;
  // The summary's red lines at its start and its end: its plot rectangle
  // runs from 500 + 6 x 80 to 7500 - 80.
  EXPECT_NE(page.find("line 980 -5034 980 -3566 analyzer\n"), std::string::npos) << page;
  EXPECT_NE(page.find("line 7420 -5034 7420 -3566 analyzer\n"), std::string::npos) << page;
}

TEST_F(AnalyzerTest, SliderRules) {
  using S = CDlgAnalyzer::Slider;
  struct Case {
    const char* name;
    S moved;
    int first, second;  // both sliders' positions after the move
    CDlgAnalyzer::Shown shown;
  };
  // From points 3 and 7 of ten.
  const Case cases[] = {
      {"first moves freely", S::kFirst, 5, 7, {5, 7, S::kFirst, "#5"}},
      {"first onto the second stops one before it", S::kFirst, 7, 7, {6, 7, S::kFirst, "#6"}},
      {"first past the second stops one before it", S::kFirst, 9, 7, {6, 7, S::kFirst, "#6"}},
      {"first to the start", S::kFirst, 1, 7, {1, 7, S::kFirst, "#1"}},
      {"second moves freely", S::kSecond, 3, 4, {3, 4, S::kSecond, "#4"}},
      {"second onto the first stops one after it", S::kSecond, 3, 3, {3, 4, S::kSecond, "#4"}},
      {"second before the first stops one after it", S::kSecond, 3, 1, {3, 4, S::kSecond, "#4"}},
      {"second to the end", S::kSecond, 3, 10, {3, 10, S::kSecond, "#10"}},
  };
  LoadSamples(10);
  for (const Case& c : cases) {
    analyzer.Begin();
    analyzer.OnHScroll(S::kFirst, 3, 10);
    analyzer.OnHScroll(S::kSecond, 3, 7);
    const int before = redraws;
    EXPECT_EQ(analyzer.OnHScroll(c.moved, c.first, c.second), c.shown) << c.name;
    EXPECT_EQ(analyzer.First(), c.shown.first) << c.name;
    EXPECT_EQ(analyzer.Second(), c.shown.second) << c.name;
    EXPECT_EQ(redraws, before + 1) << c.name;
  }
}

TEST_F(AnalyzerTest, EveryMoveIsDrawnAtOnceAndClosingBringsTheNormalPageBack) {
  LoadSamples(10);
  analyzer.Begin();
  std::vector<std::string> seen;
  doc.AddUpdateListener([&] { seen.push_back(Page()); });
  analyzer.OnHScroll(CDlgAnalyzer::Slider::kFirst, 2, 10);
  analyzer.OnHScroll(CDlgAnalyzer::Slider::kSecond, 2, 5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(HasText(seen[0], "Analyzer: 10psi at 0:00:01.0   (delta: 0:00:08.0)   90psi at 0:00:09.0")) << seen[0];
  EXPECT_TRUE(HasText(seen[1], "Analyzer: 10psi at 0:00:01.0   (delta: 0:00:03.0)   40psi at 0:00:04.0")) << seen[1];

  analyzer.End();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].find("Analyzer:"), std::string::npos);
  EXPECT_TRUE(HasText(seen[2], "Front-end Plot (100% search range)")) << seen[2];
  // The points stay until the next command, which starts again at 1 and n.
  EXPECT_EQ(doc.m_nAnalyzerPointA, 2);
  EXPECT_EQ(doc.m_nAnalyzerPointB, 5);
  analyzer.Begin();
  EXPECT_EQ(analyzer.First(), 1);
  EXPECT_EQ(analyzer.Second(), 10);
}

}  // namespace
}  // namespace kestrova
