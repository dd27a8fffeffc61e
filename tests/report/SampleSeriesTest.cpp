// The pressure curve at the end of the data-logger records: its preparation
// (count, scaling, the pressure that scales the plots) and the search for
// the end of the front end of the recording.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/RecordingPrompts.h"

namespace kestrova {
namespace {

using Series = std::vector<SamplePoint>;

std::vector<std::uint8_t> Packed(std::string unitText, Series samples) {
  PackedLoggerFields f;
  f.pressureUnit = std::move(unitText);
  f.samples = std::move(samples);
  return RecordBuilder::PackedLogger(f);
}

std::vector<std::uint8_t> Fixed(std::string_view identifier, Series samples) {
  FixedLoggerFields f;
  f.identifier = std::string(identifier);
  f.samples = std::move(samples);
  return RecordBuilder::FixedLogger(f);
}

// Samples 10.0 s apart with the given pressures.
Series Every10s(const std::vector<int>& pressures) {
  Series s;
  for (std::size_t i = 0; i < pressures.size(); ++i) {
    s.push_back({static_cast<std::uint16_t>(100 * i), static_cast<std::int16_t>(pressures[i])});
  }
  return s;
}

class SampleSeries : public ::testing::Test {
 protected:
  void Load(std::vector<std::uint8_t> bytes, int searchRange = 100) {
    doc.m_nSearchRange = searchRange;
    doc.LoadRecord(std::move(bytes));
  }
  std::vector<int> Pressures() const {
    std::vector<int> p;
    for (std::uint32_t i = 0; i < doc.m_nSampleCount; ++i) p.push_back(doc.GetSample(i).pressure);
    return p;
  }
  std::vector<unsigned> Times() const {
    std::vector<unsigned> t;
    for (std::uint32_t i = 0; i < doc.m_nSampleCount; ++i) t.push_back(doc.GetSample(i).time);
    return t;
  }

  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
};

// --- Preparation -------------------------------------------------------------

struct FactorCase {
  std::string unitText;
  int stored;
  int psi;
};
void PrintTo(const FactorCase& c, std::ostream* os) {
  std::string shown;
  for (const char ch : c.unitText) shown += (ch >= ' ' && ch <= '~') ? ch : '?';
  *os << "\"" << shown << "\" " << c.stored;
}

class SampleSeriesFactor : public SampleSeries, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(SampleSeriesFactor, PackedPressureBecomesAPsiMagnitude) {
  const FactorCase& c = GetParam();
  Load(Packed(c.unitText, {{0, 0}, {10, static_cast<std::int16_t>(c.stored)}}));
  ASSERT_EQ(doc.m_nSampleCount, 2u);
  EXPECT_EQ(Pressures(), (std::vector<int>{0, c.psi}));
  EXPECT_EQ(Times(), (std::vector<unsigned>{0, 10}));
  EXPECT_EQ(doc.m_nMaxPressure, c.psi);
}

INSTANTIATE_TEST_SUITE_P(UnitTexts, SampleSeriesFactor,
                         ::testing::Values(
                             // Second character B: tenths of a bar.
                             FactorCase{"[BAR]", 100, 145}, FactorCase{"[BAR]", -100, 145},
                             // Truncated toward zero before the magnitude is taken.
                             FactorCase{"[BAR]", 7, 10}, FactorCase{"[BAR]", -7, 10},
                             // First character K: tenths of a kg/cm2 (the equipment's 0xFD has
                             // become 0xB2 by then; it plays no part).
                             FactorCase{"KG/CM\xFD", 100, 142}, FactorCase{"K", 3, 4},
                             // Second character M: hundredths of a MPa.
                             FactorCase{"[MPA]", 100, 145}, FactorCase{"XM", -3, 4},
                             // The B test comes before the K test, the K test before the M test.
                             FactorCase{"KB", 100, 145}, FactorCase{"KM", 100, 142},
                             // Anything else: psi, kept as magnitudes.
                             FactorCase{"", 100, 100}, FactorCase{"", -37, 37}, FactorCase{"PSI", 250, 250},
                             FactorCase{"bar", 100, 100}, FactorCase{"B", 100, 100}));

TEST_F(SampleSeries, PackedPressuresAreCappedAt3000) {
  Load(Packed("[BAR]", {{0, 0}, {10, 2068}, {20, 2069}, {30, 2100}, {40, -2100}, {50, 32767}}));
  EXPECT_EQ(Pressures(), (std::vector<int>{0, 2998, 3000, 3000, 3000, 3000}));
  EXPECT_EQ(doc.m_nMaxPressure, 3000);
}

TEST_F(SampleSeries, PackedMaximumStartsFromTheFirstStoredMagnitude) {
  // The first element's magnitude as stored counts, before the cap.
  Load(Packed("", {{0, 3500}, {10, 20}}));
  EXPECT_EQ(doc.m_nMaxPressure, 3500);
  EXPECT_EQ(Pressures(), (std::vector<int>{3000, 20}));

  Load(Packed("", {{0, -3500}, {10, 20}}));
  EXPECT_EQ(doc.m_nMaxPressure, 3500);

  // Otherwise the largest scaled magnitude.
  Load(Packed("[BAR]", {{0, -200}, {10, 100}, {20, 150}}));
  EXPECT_EQ(Pressures(), (std::vector<int>{290, 145, 217}));
  EXPECT_EQ(doc.m_nMaxPressure, 290);
}

TEST_F(SampleSeries, FixedFirstTimeWordIsTheMaximumAndBecomesTimeZero) {
  for (const std::string_view id : {kIdQbxKe, kIdQbxYf, std::string_view("ZZZ 01")}) {
    Load(Fixed(id, {{2500, -3}, {10, 3500}, {20, -40}}));
    ASSERT_EQ(doc.m_nSampleCount, 3u) << id;
    EXPECT_EQ(doc.m_nMaxPressure, 2500) << id;
    EXPECT_EQ(Times(), (std::vector<unsigned>{0, 10, 20})) << id;
    // Fixed pressures are psi as they stand: signed, unscaled, uncapped.
    EXPECT_EQ(Pressures(), (std::vector<int>{-3, 3500, -40})) << id;
  }
  // The time word is unsigned.
  Load(Fixed(kIdQbxKe, {{65535, 0}, {10, 1}}));
  EXPECT_EQ(doc.m_nMaxPressure, 65535);
}

TEST_F(SampleSeries, SeriesStartsAfterTheFixedPartOfEachLayout) {
  Load(Fixed(kIdQbxKe, {{1, 2}}));
  EXPECT_EQ(doc.m_pSamples, 273u);
  Load(Fixed(kIdQbxYf, {{1, 2}}));
  EXPECT_EQ(doc.m_pSamples, 280u);
  Load(Fixed("other!", {{1, 2}}));
  EXPECT_EQ(doc.m_pSamples, 273u);
  const std::vector<std::uint8_t> packed = Packed("[BAR]", {{1, 2}});
  const std::size_t first = packed.size() - 4;
  Load(packed);
  EXPECT_EQ(doc.m_pSamples, first);
}

// Elements are whole 4-byte runs; a remainder of 1 to 3 bytes is ignored.
TEST_F(SampleSeries, RemainderOfOneToThreeBytesIsIgnored) {
  struct Case {
    std::size_t extra;
    std::uint32_t count;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {3, 1}, {4, 2}}) {
    std::vector<std::uint8_t> fixed = Fixed(kIdQbxKe, {{700, 5}});
    fixed.resize(fixed.size() + c.extra, 0x11);
    Load(fixed);
    EXPECT_EQ(doc.m_nSampleCount, c.count) << "fixed, extra " << c.extra;
    EXPECT_EQ(doc.m_nMaxPressure, 700) << "fixed, extra " << c.extra;

    std::vector<std::uint8_t> packed = Packed("[BAR]", {{0, 100}});
    packed.resize(packed.size() + c.extra, 0x11);
    Load(packed);
    EXPECT_EQ(doc.m_nSampleCount, c.count) << "packed, extra " << c.extra;
    EXPECT_EQ(doc.GetSample(0).pressure, 145) << "packed, extra " << c.extra;
  }
  // A fixed part followed by 7 bytes: one element, the last 3 bytes ignored.
  std::vector<std::uint8_t> seven = Fixed(kIdQbxKe, {});
  ASSERT_EQ(seven.size(), 273u);
  for (const int b : {0xC4, 0x09, 0x05, 0x00, 0xAA, 0xBB, 0xCC}) seven.push_back(static_cast<std::uint8_t>(b));
  Load(seven);
  EXPECT_EQ(doc.m_nSampleCount, 1u);
  EXPECT_EQ(doc.m_nMaxPressure, 2500);
  EXPECT_EQ(doc.GetSample(0).pressure, 5);
}

TEST_F(SampleSeries, RebuildsNeverPrepareTheSeriesAgain) {
  Load(Packed("[BAR]", {{0, 100}, {10, -100}, {20, 7}}));
  const std::vector<int> scaled = {145, 145, 10};
  ASSERT_EQ(Pressures(), scaled);
  doc.OnChoosePressureUnit(kUnitBar);
  doc.OnChooseDateFormat(kDayFirst);
  doc.SetSearchRange(50);
  doc.BuildReportText();
  EXPECT_EQ(Pressures(), scaled);
  EXPECT_EQ(doc.m_nMaxPressure, 145);

  // The fixed record's first time word was replaced by 0 at preparation; a
  // second preparation would read that 0 as the maximum.
  Load(Fixed(kIdQbxKe, {{2500, 1}, {10, 2}}));
  doc.OnChoosePressureUnit(kUnitKgCm2);
  doc.SetSearchRange(30);
  EXPECT_EQ(doc.m_nMaxPressure, 2500);
  EXPECT_EQ(Times(), (std::vector<unsigned>{0, 10}));

  // A new load prepares its own series from its own bytes.
  Load(Packed("[BAR]", {{0, 100}}));
  EXPECT_EQ(Pressures(), (std::vector<int>{145}));
}

TEST_F(SampleSeries, MachineControllerRecordsHaveNoSeries) {
  Load(RecordBuilder::Controller(ControllerFields{}));
  EXPECT_EQ(doc.m_nSampleCount, 0u);
  EXPECT_EQ(doc.m_bSamplesReady, 0);
  doc.m_nFrontEndEnd = 1234;
  doc.SetSearchRange(40);
  EXPECT_EQ(doc.m_nSearchRange, 40);
  EXPECT_EQ(doc.m_nFrontEndEnd, 1234);  // no search on a controller record
  EXPECT_EQ(doc.m_nSampleCount, 0u);
}

// --- Front-end search ----------------------------------------------------------

struct SearchCase {
  const char* name;
  std::vector<int> pressures;
  int searchRange;
  int frontEndEnd;
};
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name << " at " << c.searchRange << "%";
}

class SampleSeriesPackedSearch : public SampleSeries, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SampleSeriesPackedSearch, RiseOfMoreThan20PsiBeforeTheLimit) {
  const SearchCase& c = GetParam();
  Load(Packed("", Every10s(c.pressures)), c.searchRange);
  EXPECT_EQ(doc.m_nFrontEndEnd, c.frontEndEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SampleSeriesPackedSearch,
    ::testing::Values(SearchCase{"RiseOf20", {0, 0, 0, 0, 0, 20, 20, 20, 20, 20}, 100, 0},
                      SearchCase{"RiseOf21", {0, 0, 0, 0, 0, 21, 21, 21, 21, 21}, 100, 600},
                      SearchCase{"FallOf30", {50, 50, 50, 50, 50, 20, 20, 20, 20, 20}, 100, 0},
                      SearchCase{"RiseAtC1", {0, 30, 30, 30, 30, 30, 30, 30, 30, 30}, 100, 0},
                      SearchCase{"RiseAtC2", {0, 0, 30, 30, 30, 30, 30, 30, 30, 30}, 100, 0},
                      SearchCase{"RiseAtC3", {0, 0, 0, 30, 30, 30, 30, 30, 30, 30}, 100, 400},
                      // The scan runs downwards from n - 2: the latest rise wins...
                      SearchCase{"LatestRiseWins", {0, 0, 0, 30, 30, 30, 30, 60, 60, 60}, 80, 800},
                      // ...unless it is not earlier than P per cent of the last time (675).
                      SearchCase{"LatestRiseBeyondLimit", {0, 0, 0, 30, 30, 30, 30, 60, 60, 60}, 75, 400},
                      // The last sample itself is never looked at.
                      SearchCase{"RiseAtLastSampleOnly", {0, 0, 0, 0, 0, 0, 0, 0, 0, 90}, 100, 0},
                      // Fewer than 5 samples never give a front-end end.
                      SearchCase{"FourSamples", {0, 0, 30, 30}, 100, 0},
                      SearchCase{"FiveSamples", {0, 0, 0, 30, 30}, 100, 400}, SearchCase{"OneSample", {0}, 100, 0},
                      // Magnitudes: a stored -40 after 0 is a rise of 40.
                      SearchCase{"NegativeStoredIsMagnitude", {0, 0, 0, 0, -40, -40, -40, -40}, 100, 500}),
    [](const ::testing::TestParamInfo<SearchCase>& param) { return std::string(param.param.name); });

TEST_F(SampleSeries, FrontEndEndIsCappedAtTheLastTime) {
  Series s = Every10s({0, 0, 0, 0, 0, 0, 0, 0, 50, 50});
  s.back().time = 850;  // rise at 80.0 s, recording ends at 85.0 s
  Load(Packed("", s));
  EXPECT_EQ(doc.m_nFrontEndEnd, 850);
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 850);
}

TEST_F(SampleSeries, HalfOfA300SecondRecordingAcceptsOnlySamplesBefore150Seconds) {
  const auto series = [](std::uint16_t riseTime) {
    Series s;
    for (const int t : {0, 300, 600, 900, 1200}) s.push_back({static_cast<std::uint16_t>(t), 0});
    s.push_back({riseTime, 100});
    for (const int t : {1800, 2100, 2400, 3000}) s.push_back({static_cast<std::uint16_t>(t), 100});
    return s;
  };
  Load(Packed("", series(1500)));
  EXPECT_EQ(doc.m_nFrontEndEnd, 1600);
  doc.SetSearchRange(50);
  EXPECT_EQ(doc.m_nSearchRange, 50);
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);  // 150.0 s is not earlier than 150.0 s

  Load(Packed("", series(1490)), 50);
  EXPECT_EQ(doc.m_nFrontEndEnd, 1590);
  doc.SetSearchRange(45);  // limit 135.0 s
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);
  doc.SetSearchRange(100);
  EXPECT_EQ(doc.m_nFrontEndEnd, 1590);
}

struct SignCase {
  int before, at;  // p(7) and p(8) of ten samples 10 s apart, the rest 10 psi
  int frontEndEnd;
};
void PrintTo(const SignCase& c, std::ostream* os) {
  *os << c.before << " then " << c.at;
}

class SampleSeriesFixedSearch : public SampleSeries, public ::testing::WithParamInterface<SignCase> {};

TEST_P(SampleSeriesFixedSearch, SignChangeOrZeroBeforeTheLimit) {
  const SignCase& c = GetParam();
  Series s = Every10s({10, 10, 10, 10, 10, 10, 10, c.before, c.at, 10});
  s[0].time = 400;  // the plots' scale, not a time
  s.back().time = 2000;
  for (const std::string_view id : {kIdQbxKe, kIdQbxYf, std::string_view("NEW ID")}) {
    Load(Fixed(id, s));
    EXPECT_EQ(doc.m_nFrontEndEnd, c.frontEndEnd) << id << " " << c.before << " " << c.at;
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, SampleSeriesFixedSearch,
                         ::testing::Values(SignCase{10, 10, 0}, SignCase{10, 0, 900}, SignCase{0, 10, 900},
                                           SignCase{0, 0, 900}, SignCase{-3, 5, 900}, SignCase{5, -3, 900},
                                           // No change at c = 8, but at c = 7 (10 to -3).
                                           SignCase{-3, -3, 800},
                                           // A rise of more than 20 is no sign change.
                                           SignCase{10, 60, 0}));

TEST_F(SampleSeries, FixedSignChangeAmongTheFirstThreeSamplesCountsAsNone) {
  Load(Fixed(kIdQbxKe, Every10s({10, 10, -5, -5, -5, -5, -5, -5})));  // change at c = 2
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);
  Load(Fixed(kIdQbxKe, Every10s({10, 10, 10, -5, -5, -5, -5, -5})));  // change at c = 3
  EXPECT_EQ(doc.m_nFrontEndEnd, 400);
}

TEST_F(SampleSeries, OpenCloseEndIsKeptWhenNoFrontEndIsFound) {
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 0);
  Load(Packed("", Every10s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 0);

  Load(Packed("", Every10s({0, 0, 0, 0, 0, 30, 30, 30, 30, 30})));
  EXPECT_EQ(doc.m_nFrontEndEnd, 600);
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 600);

  // A narrower range that finds nothing keeps E.
  doc.SetSearchRange(50);  // limit 45.0 s, the rise is at 50.0 s
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 600);

  // So does the next report when it has no front end.
  Load(Fixed(kIdQbxKe, Every10s({10, 10, 10, 10, 10, 10})), 100);
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 600);

  // And a report whose front end is found replaces it.
  Load(Fixed(kIdQbxKe, Every10s({10, 10, 10, -5, -5, -5, -5, -5})));
  EXPECT_EQ(doc.m_nFrontEndEnd, 400);
  EXPECT_EQ(doc.m_nLastFrontEndEnd, 400);
}

TEST_F(SampleSeries, SearchRangeWithoutAReportOnlyStoresThePercentage) {
  doc.SetSearchRange(35);
  EXPECT_EQ(doc.m_nSearchRange, 35);
  EXPECT_TRUE(doc.m_reportLines.empty());
  Load(Packed("", Every10s({0, 0, 0, 0, 0, 30, 30, 30, 30, 30})), 35);
  EXPECT_EQ(doc.m_nFrontEndEnd, 0);  // limit 31.5 s: the rise at 50.0 s is too late
}

TEST_F(SampleSeries, SearchRangeChangeRebuildsTheReport) {
  Load(Packed("[BAR]", Every10s({0, 0, 0, 0, 0, 30, 30, 30, 30, 30})));
  doc.m_reportLines = {"stale"};
  int redraws = 0;
  doc.AddUpdateListener([&redraws] { ++redraws; });
  doc.SetSearchRange(60);
  EXPECT_EQ(redraws, 1);
  ASSERT_EQ(doc.m_reportLines.size(), 26u);
  EXPECT_EQ(doc.m_reportLines[0].substr(0, 19), " 1. Date and Time: ");
}

}  // namespace
}  // namespace kestrova
