#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/PressureCurve.h"

namespace kestrova {

// The phases of a butt-fusion weld as a data logger's pressure curve shows
// them, in the order they happen.
enum class WeldPhase {
  HeatBeadUp,     // the ends pressed against the heater until a bead forms
  Soak,           // held against the heater at low pressure
  OpenClose,      // the heater taken out and the ends brought together
  FusionBuildUp,  // the pressure brought up to the fusion pressure
  Cooling,        // held at the fusion pressure while the joint cools
};

// "Heat/bead-up", "Soak", "Open/close", "Fusion build-up", "Cooling".
std::string_view WeldPhaseName(WeldPhase phase);

// One phase found in a curve: where it starts and how long it lasts, in
// seconds from the start of the recording, and its mean pressure (psi
// gauge) over its samples. `first` and `last` are indices into the curve.
struct FoundPhase {
  WeldPhase phase = WeldPhase::HeatBeadUp;
  double start = 0, duration = 0;
  double meanPressure = 0;
  std::size_t first = 0, last = 0;
};

// The phases of one curve, or why they could not be told: a curve too short
// or too noisy to segment says so (`whyNot`, a sentence without its full
// stop) instead of guessing.
struct PhaseSegmentation {
  std::vector<FoundPhase> phases;
  std::string whyNot;
  // The mean pressure (psi gauge) over the first tenth of the cooling hold:
  // the pressure the ends were fused at, before the hold sags while the
  // joint cools. 0 when no phases were found.
  double fusionPressure = 0;

  bool Found() const { return whyNot.empty(); }
  const FoundPhase* Find(WeldPhase phase) const;
};

// Segments a prepared curve (ReadPressureCurve) into the weld's phases.
// The levels are the curve's own (no fixed psi figures): a short median
// filter takes out spikes and dropouts, and each boundary is where the
// filtered curve crosses halfway between the levels on either side:
// - heat/bead-up: from the rise past halfway between the soak and the heat
//   level to the fall back past it;
// - soak: from there to the drop past halfway between the soak level and
//   the lowest pressure before fusion;
// - open/close: below that halfway mark;
// - fusion build-up: from the rise past it to the first sample within 5%
//   of the span between soak and fusion level of the fusion level;
// - cooling: from there while the pressure stays above halfway between
//   the soak and the fusion level.
// A phase lasts from its first sample to the next phase's first sample
// (the last one to one sample interval after the last sample). A curve
// whose pressures are mostly negative (a fixed recording of the other
// side) is read by its magnitudes, as packed recordings are. O(n).
PhaseSegmentation FindPhases(std::span<const CurveSample> curve);

}  // namespace kestrova
