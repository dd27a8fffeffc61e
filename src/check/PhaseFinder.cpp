#include "check/PhaseFinder.h"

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

PhaseSegmentation FindPhases(std::span<const CurveSample> curve) {
  PhaseSegmentation result;
  // Placeholder until the segmentation is written: nothing is guessed.
  result.whyNot = curve.empty() ? "the record holds no pressure curve" : "the pressure curve is not segmented yet";
  return result;
}

}  // namespace kestrova
