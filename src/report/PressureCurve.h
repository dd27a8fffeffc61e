#pragma once

#include <cstdint>
#include <span>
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

// The sample series of a data-logger record (`record` read from `bytes` by
// ReadJointRecord), prepared as the report prepares it for its plots: a
// packed recording's steps become psi magnitudes (capped as the plots cap
// them), and a fixed recording's first sample is at time 0. A controller
// record, or one with no element, gives an empty curve.
std::vector<CurveSample> ReadPressureCurve(std::span<const std::uint8_t> bytes, const JointRecord& record);

}  // namespace kestrova
