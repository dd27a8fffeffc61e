#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/OptionWalk.h"

namespace kestrova::tools {

inline std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A whole decimal number up to `max`, nothing else around it.
inline std::optional<std::uint64_t> ParseUnsigned(std::string_view text,
                                                  std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// The tools read their arguments with the program's one option walk: no
// operands, "-h" asks for help too.
using kestrova::OptionEntry;
using kestrova::WalkOptions;

// The line options of the equipment simulators: --device PATH and
// --baud N (50 to 4000000), into `device` and `baud`.
template <typename Options>
OptionEntry<Options> DeviceOption() {
  return {"--device", true, [](Options& options, std::string_view text) -> std::string {
            if (text.empty()) return "--device takes a path";
            options.device = text;
            return "";
          }};
}

template <typename Options>
OptionEntry<Options> BaudOption() {
  return {"--baud", true, [](Options& options, std::string_view text) -> std::string {
            const auto baud = ParseUnsigned(text, 4'000'000);
            if (!baud || *baud < 50) return "--baud takes a rate from 50 to 4000000, not " + Quoted(text);
            options.baud = static_cast<int>(*baud);
            return "";
          }};
}

// Whether `name` is among the options met.
inline bool Given(const std::vector<std::string>& given, std::string_view name) {
  for (const std::string& met : given) {
    if (met == name) return true;
  }
  return false;
}

}  // namespace kestrova::tools
