// Phase finding on generated curves whose phases are known: a weld drawn
// through corner points, sampled at a chosen rate, with seeded noise,
// dropouts and a gap in time. The expected boundaries are worked by hand
// from the corner points: a boundary is where the curve crosses halfway
// between the levels on either side (soak 30, heat and fusion 300, the
// open/close 0 psi), and the fusion is reached at 5% of the 270 psi span
// below 300, at 286.5 psi:
//   heat/bead-up   0 -> 300 from 5 to 7 s, crosses 165 at 6.1 s
//   soak           300 -> 30 from 40 to 41 s, crosses 165 at 40.5 s
//   open/close     30 -> 0 from 160 to 161 s, crosses 15 at 160.5 s
//   build-up       0 -> 300 from 168 to 172 s, crosses 15 at 168.2 s
//   cooling        reaches 286.5 at 171.82 s, falls past 165 at 700.9 s
// A found boundary is the first sample past its crossing, so it may lie
// one sample interval (1 s at most here) late, or a little early or late
// with noise: each is expected within 1 s.
#include "check/PhaseFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova {
namespace {

struct Corner {
  double second, psi;
};

const std::vector<Corner> kWeld = {{0, 0},   {5, 0},   {7, 300},   {40, 300},  {41, 30}, {160, 30},
                                   {161, 0}, {168, 0}, {172, 300}, {700, 300}, {702, 0}, {710, 0}};

// The curve through the corners, one sample every `tenths` tenths of a
// second, with noise evenly spread over -noise..noise psi.
std::vector<CurveSample> Generate(const std::vector<Corner>& corners, unsigned tenths, int noise,
                                  std::uint32_t seed = 7) {
  std::vector<CurveSample> curve;
  std::uint32_t state = seed;
  const auto next = [&state, noise] {
    state = state * 1664525u + 1013904223u;
    return noise == 0 ? 0 : static_cast<int>((state >> 8) % static_cast<std::uint32_t>(2 * noise + 1)) - noise;
  };
  const unsigned end = static_cast<unsigned>(std::lround(corners.back().second * 10));
  std::size_t leg = 0;
  for (unsigned t = 0; t <= end; t += tenths) {
    const double second = t / 10.0;
    while (leg + 2 < corners.size() && corners[leg + 1].second <= second) ++leg;
    const Corner& a = corners[leg];
    const Corner& b = corners[leg + 1];
    const double psi = a.psi + (b.psi - a.psi) * (second - a.second) / (b.second - a.second);
    curve.push_back({t, static_cast<int>(std::lround(psi)) + next()});
  }
  return curve;
}

void SetAt(std::vector<CurveSample>& curve, double second, int psi) {
  for (auto& sample : curve) {
    if (sample.time == static_cast<unsigned>(std::lround(second * 10))) sample.pressure = psi;
  }
}

TEST(PhaseFinderTest, TheFivePhasesOfAGeneratedWeld) {
  struct Case {
    const char* name;
    unsigned tenths;
    int noise;
    std::function<void(std::vector<CurveSample>&)> change;
    double openCloseMean = 0;
  } cases[] = {
      {"clean, two samples a second", 5, 0, nullptr},
      {"noise of 3 psi, one sample a second", 10, 3, nullptr},
      {"noise and dropouts: zeros alone and in pairs, absurd values", 10, 3,
       [](std::vector<CurveSample>& c) {
         SetAt(c, 20, 30000);    // heating
         SetAt(c, 100, 0);       // soak
         SetAt(c, 120, -32768);  // soak
         SetAt(c, 400, 0);       // cooling
         SetAt(c, 500, 0);
         SetAt(c, 501, 0);
       }},
      {"a gap of 30 s in the soak", 10, 3,
       [](std::vector<CurveSample>& c) {
         std::erase_if(c, [](const CurveSample& s) { return s.time > 800 && s.time < 1100; });
       }},
      {"a fixed recording dipping to -5 psi while open", 5, 2,
       [](std::vector<CurveSample>& c) {
         // Between 161 and 168 s at -5: the crossings move by hundredths.
         for (auto& s : c) {
           if (s.time >= 1610 && s.time <= 1680) s.pressure -= 5;
         }
       },
       -5},
      {"a fixed recording of the gauge's other side", 5, 2,
       [](std::vector<CurveSample>& c) {
         for (auto& s : c) s.pressure = -s.pressure;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto curve = Generate(kWeld, c.tenths, c.noise);
    if (c.change) c.change(curve);
    const auto found = FindPhases(curve);
    ASSERT_TRUE(found.Found()) << found.whyNot;
    ASSERT_EQ(found.phases.size(), 5u);
    struct Expected {
      WeldPhase phase;
      double start, end, mean, meanTolerance;
    } expected[] = {
        {WeldPhase::HeatBeadUp, 6.1, 40.5, 300, 6},
        {WeldPhase::Soak, 40.5, 160.5, 30, 2},
        {WeldPhase::OpenClose, 160.5, 168.2, c.openCloseMean, 2},
        {WeldPhase::FusionBuildUp, 168.2, 171.82, 150, 60},  // a ramp: its mean is about halfway
        {WeldPhase::Cooling, 171.82, 700.9, 300, 2},
    };
    for (std::size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(WeldPhaseName(expected[i].phase));
      const FoundPhase& phase = found.phases[i];
      EXPECT_EQ(phase.phase, expected[i].phase);
      EXPECT_NEAR(phase.start, expected[i].start, 1.0);
      EXPECT_NEAR(phase.start + phase.duration, expected[i].end, 1.0);
      EXPECT_NEAR(phase.meanPressure, expected[i].mean, expected[i].meanTolerance);
      EXPECT_EQ(found.Find(expected[i].phase), &phase);
    }
    EXPECT_NEAR(found.fusionPressure, 300, 2);
  }
}

TEST(PhaseFinderTest, DurationsAreTimeBetweenBoundaries) {
  // Clean at one sample a second: every boundary falls on the first whole
  // second past its crossing, so the durations are exact.
  const auto found = FindPhases(Generate(kWeld, 10, 0));
  ASSERT_TRUE(found.Found()) << found.whyNot;
  // Heat from 7 s (6 s reads 150, below 165) to 41 s; soak to 161 s; the
  // open/close to 169 s (168 s reads 0, 169 s reads 75); 172 s is the first
  // at 286.5 or more; the last sample at 165 or more is 700 s (701 s reads
  // 150), so the cooling ends at 701 s.
  const double starts[] = {7, 41, 161, 169, 172};
  const double durations[] = {34, 120, 8, 3, 529};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(found.phases[i].start, starts[i]);
    EXPECT_DOUBLE_EQ(found.phases[i].duration, durations[i]);
  }
  EXPECT_DOUBLE_EQ(found.phases[2].meanPressure, 0);
}

TEST(PhaseFinderTest, TimeWordsThatWrapCarryOn) {
  // Time words are 16 bits of tenths: a recording started at 6000 s wraps
  // at 6553.6 s, 553.6 s in, during the cooling, which still ends 529 s
  // after it began.
  auto curve = Generate(kWeld, 10, 0);
  for (auto& sample : curve) sample.time = (sample.time + 60000) % 65536;
  const auto found = FindPhases(curve);
  ASSERT_TRUE(found.Found()) << found.whyNot;
  EXPECT_DOUBLE_EQ(found.phases[4].start, 6172);
  EXPECT_DOUBLE_EQ(found.phases[4].duration, 529);
}

TEST(PhaseFinderTest, ACurveThatCannotBeSegmentedSaysWhyInsteadOfGuessing) {
  std::vector<CurveSample> shortCurve = {{0, 0}, {10, 300}, {20, 0}};
  std::vector<CurveSample> brief;
  for (unsigned t = 0; t < 100; ++t) brief.push_back({t, t < 50 ? 300 : 0});
  auto backwards = Generate(kWeld, 10, 0);
  // The logger missed the open/close: a gap in time is no drop in pressure.
  auto missed = Generate(kWeld, 10, 0);
  std::erase_if(missed, [](const CurveSample& s) { return s.time > 1600 && s.time < 1690; });
  backwards[50].time = backwards[49].time - 5;
  struct Case {
    const char* name;
    std::vector<CurveSample> curve;
    const char* whyNot;
  } cases[] = {
      {"none", {}, "the record holds no pressure curve"},
      {"three samples", shortCurve, "the pressure curve has only 3 samples"},
      {"ten seconds", brief, "the pressure curve lasts only 9.9 s"},
      {"the open/close lost in a gap", missed,
       "the pressure curve shows no open/close: it does not drop below the soak pressure before fusion"},
      {"times going back", backwards, "the pressure curve's times run backwards at sample 51"},
      {"flat", Generate({{0, 30}, {600, 30}}, 10, 0),
       "the pressure curve stays at one level, with no phases to tell apart"},
      {"flat with noise", Generate({{0, 300}, {600, 300}}, 10, 2),
       "the pressure curve stays at one level, with no phases to tell apart"},
      {"pure noise", Generate({{0, 200}, {600, 200}}, 10, 200),
       "the pressure curve is too noisy to tell its phases apart"},
      {"a weld under noise as large as its levels", Generate(kWeld, 10, 150),
       "the pressure curve is too noisy to tell its phases apart"},
      {"heating only", Generate({{0, 0}, {5, 0}, {7, 300}, {40, 300}, {41, 30}, {600, 30}}, 10, 0),
       "the pressure curve shows no fusion after the heating"},
      {"no drop between soak and fusion",
       Generate({{0, 0}, {5, 0}, {7, 300}, {40, 300}, {41, 30}, {160, 30}, {164, 300}, {700, 300}}, 10, 0),
       "the pressure curve shows no open/close: it does not drop below the soak pressure before fusion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = FindPhases(c.curve);
    EXPECT_FALSE(found.Found());
    EXPECT_EQ(found.whyNot, c.whyNot);
    EXPECT_TRUE(found.phases.empty());
  }
}

}  // namespace
}  // namespace kestrova
