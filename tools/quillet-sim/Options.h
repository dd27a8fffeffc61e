#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::quilletsim {

struct Options {
  std::string device;
  std::optional<int> baud;  // none: the line's 9600 baud
  std::string dir;          // --dir; empty when the set is built from --records
  std::optional<int> records;
  bool noVersion = false;
  std::string base = "Report";  // --name
  bool help = false;
};

inline constexpr int kMaxRecords = 1000;  // the most entries an index file is read for

struct ParsedOptions {
  std::optional<Options> options;  // nothing: `error` says why
  std::string error;
};

// The arguments after the program name. Options take their value as the
// next argument or after "=" (--baud=9600).
ParsedOptions ParseOptions(std::span<const std::string> args);

// A base name the set's files can be offered under: a plain file name, no
// folder part (the receiver keeps only what follows the last "/", "\" or
// ":"), no wildcard, no double quote (both mean something in the sender's
// file list).
bool IsPlainBaseName(std::string_view base);

std::string HelpText();

}  // namespace kestrova::quilletsim
