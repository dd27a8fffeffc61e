#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "line-sim/FaultInjector.h"
#include "line-sim/LineDirection.h"

namespace kestrova::linesim {

struct Options {
  std::uint32_t baud = 9600;
  FaultRates aToB;  // bytes written at end A, read at end B
  FaultRates bToA;
  LineTime stallEvery{0};
  LineTime stallFor{0};  // 0: no stalls
  // Fixed by default, so that two runs with the same options inject the same
  // faults at the same bytes.
  std::uint64_t seed = 1;
  std::string linkA;  // optional symbolic links to the two ends
  std::string linkB;
  bool help = false;
};

inline constexpr std::uint32_t kMinBaud = 50;
inline constexpr std::uint32_t kMaxBaud = 10'000'000;

struct ParsedOptions {
  std::optional<Options> options;  // nothing: `error` says why
  std::string error;
};

// The arguments after the program name. Options take their value as the next
// argument or after "=" (--baud=9600).
ParsedOptions ParseOptions(std::span<const std::string> args);

std::string HelpText();

}  // namespace kestrova::linesim
