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

  bool Found() const { return whyNot.empty(); }
  const FoundPhase* Find(WeldPhase phase) const;
};

// Segments a prepared curve (ReadPressureCurve) into the weld's phases.
PhaseSegmentation FindPhases(std::span<const CurveSample> curve);

}  // namespace kestrova
