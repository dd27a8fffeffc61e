#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrova {

struct JointRecord;

// One sample of a data-logger recording as the report plots it: the time
// in tenths of a second since the start, the pressure in psi (gauge, as the
// machine's gauge read it).
struct CurveSample {
  unsigned time = 0;
  int pressure = 0;
};

// A packed recording's pressure steps become psi by its unit text's
// factor (a tenth of a bar or of a MPa 1.45, a tenth of a kg/cm² 1.42,
// else 1), as magnitudes capped here: the plots' scales end there.
double PackedSampleStepToPsi(std::string_view unitText);
inline constexpr int kMaxScaledSamplePressure = 3000;

// The sample series of a data-logger record (`record` read from `bytes` by
// ReadJointRecord), prepared as the report prepares it for its plots: a
// packed recording's steps become psi magnitudes (capped as the plots cap
// them), and a fixed recording's first sample is at time 0. A controller
// record, or one with no element, gives an empty curve.
std::vector<CurveSample> ReadPressureCurve(std::span<const std::uint8_t> bytes, const JointRecord& record);

}  // namespace kestrova
