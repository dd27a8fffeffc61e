#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quarn-sim/FaultSchedule.h"

namespace kestrova::quarnsim {

struct Options {
  std::string device;
  std::optional<int> baud;  // none: the line's 9600 baud
  std::string dataFile;     // --data; empty when the memory is built from --family
  std::string family;       // --family
  int records = 5;          // --records, with --family
  FaultOptions faults;
  bool serveAgain = false;
  bool help = false;
};

inline constexpr int kMaxRecords = 1000;  // what the index table may describe

struct ParsedOptions {
  std::optional<Options> options;  // nothing: `error` says why
  std::string error;
};

// The arguments after the program name. Options take their value as the
// next argument or after "=" (--baud=9600).
ParsedOptions ParseOptions(std::span<const std::string> args);

std::string HelpText();

}  // namespace kestrova::quarnsim
