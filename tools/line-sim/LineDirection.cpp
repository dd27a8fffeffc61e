#include "line-sim/LineDirection.h"

#include <algorithm>

namespace kestrova::linesim {

LineTime ByteTime(std::uint32_t baud) {
  const std::uint64_t ns = (std::uint64_t{kBitsPerByte} * 1'000'000'000u + baud / 2) / baud;
  return LineTime(static_cast<LineTime::rep>(ns));
}

LineTime StallSchedule::NextStart(LineTime t) const {
  if (length_.count() <= 0 || t < every_) return t;
  const LineTime stallStart = every_ * (t / every_);
  return t < stallStart + length_ ? stallStart + length_ : t;
}

LineDirection::LineDirection(LineTime byteTime, StallSchedule stalls, FaultRates rates, std::uint64_t seed)
    : byteTime_(byteTime), stalls_(stalls), faults_(rates, seed) {}

void LineDirection::Schedule(std::uint8_t byte, bool arrives, LineTime now) {
  const LineTime start = stalls_.NextStart(std::max(now, lineFreeAt_));
  lineFreeAt_ = start + byteTime_;
  slots_.push_back({lineFreeAt_, byte, arrives});
}

void LineDirection::Accept(std::span<const std::uint8_t> bytes, LineTime now) {
  for (const std::uint8_t sent : bytes) {
    ++counts_.accepted;
    const ByteFate fate = faults_.Next();
    if (fate.dropped) {
      ++counts_.dropped;
      Schedule(sent, false, now);
      continue;
    }
    const auto received = static_cast<std::uint8_t>(sent ^ fate.flipMask);
    if (fate.flipMask != 0) ++counts_.corrupted;
    Schedule(received, true, now);
    if (fate.duplicated) {
      ++counts_.duplicated;
      Schedule(received, true, now);
    }
  }
}

void LineDirection::TakeDue(LineTime now, std::vector<std::uint8_t>& out) {
  while (!slots_.empty() && slots_.front().end <= now) {
    if (slots_.front().arrives) {
      out.push_back(slots_.front().byte);
      ++counts_.delivered;
    }
    slots_.pop_front();
  }
}

std::optional<LineTime> LineDirection::NextDue() const {
  if (slots_.empty()) return std::nullopt;
  return slots_.front().end;
}

}  // namespace kestrova::linesim
