#include "report/PressureCurve.h"

#include <algorithm>
#include <cstdlib>

#include "report/ByteView.h"
#include "report/JointRecord.h"
#include "report/RecordLayout.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

constexpr std::size_t kElementSize = 4;

}  // namespace

double PackedSampleStepToPsi(std::string_view unitText) {
  switch (RecordingUnitOf(unitText)) {
    case RecordingUnit::Bar:
    case RecordingUnit::MPa:
      return 1.45;
    case RecordingUnit::KgCm2:
      return 1.42;
    case RecordingUnit::Psi:
      break;
  }
  return 1.0;
}

std::vector<CurveSample> ReadPressureCurve(std::span<const std::uint8_t> bytes, const JointRecord& record) {
  std::vector<CurveSample> curve;
  if (record.family == ReportFamily::Controller || record.sampleCount == 0) return curve;
  const ByteView view(bytes);
  const bool packed = record.family == ReportFamily::LoggerPacked;
  const double factor = packed ? PackedSampleStepToPsi(record.pressureUnit.value_or("")) : 1.0;
  curve.reserve(record.sampleCount);
  for (std::uint32_t i = 0; i < record.sampleCount; ++i) {
    const std::size_t at = record.samplesOffset + i * kElementSize;
    const auto time = view.U16(at);
    const auto raw = view.U16(at + 2);
    if (!time || !raw) break;
    CurveSample sample;
    sample.time = *time;
    const int stored = static_cast<std::int16_t>(*raw);
    if (packed) {
      sample.pressure = std::min(std::abs(static_cast<int>(stored * factor)), kMaxScaledSamplePressure);
    } else {
      sample.pressure = stored;
    }
    curve.push_back(sample);
  }
  // A fixed recording's first time word scales the plots; its sample is at 0.
  if (!packed && !curve.empty()) curve.front().time = 0;
  return curve;
}

}  // namespace kestrova
