#include "check/PhaseFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/Printf.h"

namespace kestrova {

std::string_view WeldPhaseName(WeldPhase phase) {
  switch (phase) {
    case WeldPhase::HeatBeadUp:
      return "Heat/bead-up";
    case WeldPhase::Soak:
      return "Soak";
    case WeldPhase::OpenClose:
      return "Open/close";
    case WeldPhase::FusionBuildUp:
      return "Fusion build-up";
    case WeldPhase::Cooling:
      return "Cooling";
  }
  return "Heat/bead-up";
}

const FoundPhase* PhaseSegmentation::Find(WeldPhase phase) const {
  for (const auto& found : phases) {
    if (found.phase == phase) return &found;
  }
  return nullptr;
}

namespace {

// Fewer samples than this, or a shorter recording, cannot hold the five
// phases of a weld with levels a filter can tell apart.
constexpr std::size_t kMinSamples = 20;
constexpr double kMinSeconds = 20.0;
// A weld rises to a high level twice (heating, fusion) and perhaps once
// more as the carriage is handled afterwards; a filtered curve crossing
// halfway more often than this is noise, not a weld.
constexpr std::size_t kMaxHighRuns = 6;
// The levels must stand this many noise widths apart to be told apart.
constexpr double kLevelsApart = 6.0;
constexpr double kDropApart = 3.0;
// Time words are 16 bits of tenths: a long recording wraps after 6553.5 s.
constexpr unsigned kTimeWrap = 65536;

PhaseSegmentation Refused(std::string why) {
  PhaseSegmentation result;
  result.whyNot = std::move(why);
  return result;
}

int Median3(int a, int b, int c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Without branches: of four values the larger of the pairs' minima and the
// smaller of their maxima are the middle two, and the median of five is
// the median of those two and the fifth.
int Median5(int a, int b, int c, int d, int e) {
  return Median3(e, std::max(std::min(a, b), std::min(c, d)), std::min(std::max(a, b), std::max(c, d)));
}

// The median of five, of fewer at the curve's ends: spikes and dropouts of
// one or two samples disappear, steps stay where they are.
void MedianFilter(const std::vector<int>& in, std::vector<int>& out) {
  const std::size_t n = in.size();
  out.resize(n);
  const auto clipped = [&](std::size_t i) {
    const std::size_t from = i >= 2 ? i - 2 : 0;
    const std::size_t to = std::min(n - 1, i + 2);
    std::array<int, 5> window{};
    std::size_t count = 0;
    for (std::size_t k = from; k <= to; ++k) window[count++] = in[k];
    std::nth_element(window.begin(), window.begin() + count / 2, window.begin() + count);
    return window[count / 2];
  };
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 2); ++i) out[i] = clipped(i);
  for (std::size_t i = 2; i + 2 < n; ++i) out[i] = Median5(in[i - 2], in[i - 1], in[i], in[i + 1], in[i + 2]);
  for (std::size_t i = n >= 4 ? n - 2 : 2; i < n; ++i) out[i] = clipped(i);
}

// The middle value (the upper one of an even count) of a run of whole
// numbers: by counting when they span a few thousand values, as pressures
// and sample steps do, else by selection. Counting keeps this one pass
// over the values, which matters with thousands of records a second.
constexpr int kCountingSpan = 8192;
struct MedianScratch {
  std::vector<int> copy;
  std::vector<std::uint32_t> counts;
};

int MedianOf(std::span<const int> values, MedianScratch& scratch) {
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  const int low = *lowest;
  const std::size_t middle = values.size() / 2;
  if (*highest - low < kCountingSpan) {
    scratch.counts.assign(static_cast<std::size_t>(*highest - low) + 1, 0);
    for (const int value : values) ++scratch.counts[static_cast<std::size_t>(value - low)];
    std::size_t seen = 0;
    for (std::size_t k = 0; k < scratch.counts.size(); ++k) {
      seen += scratch.counts[k];
      if (seen > middle) return low + static_cast<int>(k);
    }
  }
  scratch.copy.assign(values.begin(), values.end());
  std::nth_element(scratch.copy.begin(), scratch.copy.begin() + static_cast<std::ptrdiff_t>(middle),
                   scratch.copy.end());
  return scratch.copy[middle];
}

double Median(MedianScratch& scratch, const std::vector<int>& values, std::size_t first, std::size_t last) {
  return MedianOf(std::span<const int>(values).subspan(first, last - first + 1), scratch);
}

double Mean(const std::vector<int>& values, std::size_t first, std::size_t last) {
  double sum = 0;
  for (std::size_t i = first; i <= last; ++i) sum += values[i];
  return sum / static_cast<double>(last - first + 1);
}

}  // namespace

PhaseSegmentation FindPhases(std::span<const CurveSample> curve) {
  const std::size_t n = curve.size();
  if (n == 0) return Refused("the record holds no pressure curve");
  if (n < kMinSamples) return Refused(Printf("the pressure curve has only %zu sample%s", n, n == 1 ? "" : "s"));

  // Times in seconds, a wrapped time word carried on; a time that goes
  // back without wrapping is a damaged series, not something to guess at.
  std::vector<std::uint64_t> tenths(n);
  std::uint64_t carried = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && curve[i].time < curve[i - 1].time) {
      if (curve[i - 1].time - curve[i].time < kTimeWrap / 2)
        return Refused(Printf("the pressure curve's times run backwards at sample %zu", i + 1));
      carried += kTimeWrap;
    }
    tenths[i] = carried + curve[i].time;
  }
  const double length = static_cast<double>(tenths[n - 1] - tenths[0]) / 10.0;
  if (length < kMinSeconds) return Refused(Printf("the pressure curve lasts only %.1f s", length));

  // The usual sample interval, for the end of the last phase.
  MedianScratch scratch;
  std::vector<int> steps(n - 1);
  for (std::size_t i = 1; i < n; ++i) {
    steps[i - 1] = static_cast<int>(std::min<std::uint64_t>(tenths[i] - tenths[i - 1], kTimeWrap));
  }
  const auto interval = static_cast<std::uint64_t>(MedianOf(steps, scratch));

  // A fixed recording may hold the gauge's other side: mostly negative
  // pressures are read by their magnitudes.
  long long positive = 0, negative = 0;
  for (const auto& sample : curve) (sample.pressure < 0 ? negative : positive) += std::abs(sample.pressure);
  const int sign = negative > positive ? -1 : 1;
  std::vector<int> raw(n);
  for (std::size_t i = 0; i < n; ++i) raw[i] = sign * curve[i].pressure;

  // The noise: the median step between neighbours, at least the gauge's
  // resolution of one psi. A weld's few real steps do not move it.
  for (std::size_t i = 1; i < n; ++i) steps[i - 1] = std::abs(raw[i] - raw[i - 1]);
  const double noise = std::max(1.0, static_cast<double>(MedianOf(steps, scratch)));

  std::vector<int> f;
  MedianFilter(raw, f);
  const auto [lowest, highest] = std::minmax_element(f.begin(), f.end());
  const double low = *lowest, high = *highest;
  if (high - low < std::max(0.2 * std::max(std::fabs(high), std::fabs(low)), 2.0))
    return Refused("the pressure curve stays at one level, with no phases to tell apart");

  // The runs of the curve above halfway: the first is the heating, the
  // second the fusion and cooling hold.
  const double half = low + (high - low) / 2;
  struct Run {
    std::size_t first, last;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < n; ++i) {
    if (f[i] < half) continue;
    if (!runs.empty() && runs.back().last + 1 == i) {
      runs.back().last = i;
    } else {
      if (runs.size() == kMaxHighRuns) return Refused("the pressure curve is too noisy to tell its phases apart");
      runs.push_back({i, i});
    }
  }
  if (runs.size() < 2) return Refused("the pressure curve shows no fusion after the heating");
  const Run heatRun = runs[0], holdRun = runs[1];
  if (holdRun.first - heatRun.last < 3)
    return Refused("the pressure curve shows no soak and open/close between heating and fusion");

  const double heatLevel = Median(scratch, f, heatRun.first, heatRun.last);
  const double fusionLevel = Median(scratch, f, holdRun.first, holdRun.last);
  // Between the two: mostly the soak, then the short drop of the open/close.
  const double soakLevel = Median(scratch, f, heatRun.last + 1, holdRun.first - 1);
  const double dropLevel = *std::min_element(f.begin() + static_cast<std::ptrdiff_t>(heatRun.last + 1),
                                             f.begin() + static_cast<std::ptrdiff_t>(holdRun.first));
  if (heatLevel - soakLevel < kLevelsApart * noise || fusionLevel - soakLevel < kLevelsApart * noise)
    return Refused("the pressure curve is too noisy to tell its phases apart");
  if (soakLevel - dropLevel < std::max(kDropApart * noise, 0.02 * (fusionLevel - dropLevel)))
    return Refused("the pressure curve shows no open/close: it does not drop below the soak pressure before fusion");

  // The open/close: the last stretch below halfway between soak and drop
  // before the fusion hold. A dropout earlier in the soak stays in the soak.
  const double openLine = dropLevel + (soakLevel - dropLevel) / 2;
  std::size_t openLast = holdRun.first - 1;
  while (openLast > heatRun.last && f[openLast] >= openLine) --openLast;
  std::size_t openFirst = openLast;
  while (openFirst > heatRun.last + 1 && f[openFirst - 1] < openLine) --openFirst;

  // The heating, between the crossings halfway between soak and heat level.
  const double heatLine = soakLevel + (heatLevel - soakLevel) / 2;
  std::size_t heatFirst = heatRun.first;
  while (heatFirst < heatRun.last && f[heatFirst] < heatLine) ++heatFirst;
  while (heatFirst > 0 && f[heatFirst - 1] >= heatLine) --heatFirst;
  std::size_t heatLast = heatRun.last;
  while (heatLast > heatFirst && f[heatLast] < heatLine) --heatLast;
  while (heatLast + 1 < openFirst && f[heatLast + 1] >= heatLine) ++heatLast;
  if (heatLast + 1 >= openFirst) return Refused("the pressure curve shows no soak between heating and the open/close");

  // The fusion pressure is reached within 5% of the span from soak to
  // fusion level (or three noise widths, when wider); the hold lasts
  // while the pressure stays above halfway between soak and fusion level.
  const double reachedLine = fusionLevel - std::max(3 * noise, 0.05 * (fusionLevel - soakLevel));
  std::size_t coolFirst = openLast + 1;
  while (coolFirst < holdRun.last && f[coolFirst] < reachedLine) ++coolFirst;
  const double holdLine = soakLevel + (fusionLevel - soakLevel) / 2;
  std::size_t coolLast = holdRun.last;
  while (coolLast > coolFirst && f[coolLast] < holdLine) --coolLast;
  while (coolLast + 1 < n && f[coolLast + 1] >= holdLine) ++coolLast;

  const auto endOf = [&](std::size_t last) { return last + 1 < n ? tenths[last + 1] : tenths[n - 1] + interval; };
  const auto secondsAt = [&](std::uint64_t at) { return static_cast<double>(at) / 10.0; };
  PhaseSegmentation result;
  const auto add = [&](WeldPhase phase, std::size_t first, std::size_t last) {
    FoundPhase found;
    found.phase = phase;
    found.first = first;
    found.last = last;
    found.start = secondsAt(tenths[first]);
    found.duration = secondsAt(endOf(last) - tenths[first]);
    found.meanPressure = Mean(f, first, last);
    result.phases.push_back(found);
  };
  add(WeldPhase::HeatBeadUp, heatFirst, heatLast);
  add(WeldPhase::Soak, heatLast + 1, openFirst - 1);
  add(WeldPhase::OpenClose, openFirst, openLast);
  if (coolFirst > openLast + 1) {
    add(WeldPhase::FusionBuildUp, openLast + 1, coolFirst - 1);
  } else {
    // Fusion pressure at the first sample after the open/close: a build-up
    // too quick for the sample rate lasts no time.
    FoundPhase found;
    found.phase = WeldPhase::FusionBuildUp;
    found.first = found.last = coolFirst;
    found.start = secondsAt(tenths[coolFirst]);
    found.meanPressure = f[coolFirst];
    result.phases.push_back(found);
  }
  add(WeldPhase::Cooling, coolFirst, coolLast);
  const std::size_t tenth = std::max<std::size_t>(1, (coolLast - coolFirst + 1) / 10);
  result.fusionPressure = Mean(f, coolFirst, coolFirst + tenth - 1);
  return result;
}

}  // namespace kestrova
