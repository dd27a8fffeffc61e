#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// One option of a tool: `set` takes its value (empty for an option that
// takes none) and answers an error text, or "" when it is taken.
template <typename Options>
struct OptionEntry {
  std::string name;
  bool takesValue;
  std::function<std::string(Options&, std::string_view)> set;
};

// The tools' one way of reading their arguments (those after the program
// name): "-h" and "--help" set `options.help`; an option that takes a value
// has it after "=" (--baud=9600) or as the next argument. Answers the first
// error, or "" when every argument was taken; the names of the options met
// are added to `given`, in order.
template <typename Options>
std::string WalkOptions(std::span<const std::string> args, const std::vector<OptionEntry<Options>>& table,
                        Options& options, std::vector<std::string>& given) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const OptionEntry<Options>* option = nullptr;
    for (const OptionEntry<Options>& candidate : table) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) return "unknown option " + Quoted(arg);
    std::string_view value;
    if (!option->takesValue) {
      if (equals != std::string_view::npos) return std::string(name) + " takes no value";
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return std::string(name) + " needs a value";
    }
    if (std::string error = option->set(options, value); !error.empty()) return error;
    given.emplace_back(name);
  }
  return "";
}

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
