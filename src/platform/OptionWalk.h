#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// One option of a program's table: `set` takes its value (empty for an
// option that takes none) and answers an error text, or "" when it is
// taken. `value` and `help` say it in a help text ("--baud N": the rate);
// `missing` is the message when the value is missing ("" says
// "NAME needs a value").
template <typename Options>
struct OptionEntry {
  using Setter = std::function<std::string(Options&, std::string_view)>;
  OptionEntry(std::string name_, bool takesValue_, Setter set_, std::string value_ = std::string(),
              std::string help_ = std::string(), std::string missing_ = std::string())
      : name(std::move(name_)),
        takesValue(takesValue_),
        set(std::move(set_)),
        value(std::move(value_)),
        help(std::move(help_)),
        missing(std::move(missing_)) {}

  std::string name;
  bool takesValue;
  Setter set;
  std::string value;
  std::string help;
  std::string missing;
};

// How the words around the options are read.
struct WalkRules {
  // When given, the words that name no option and do not begin with "--"
  // are operands, kept here in order, and "--" makes every word after it
  // one; without it such a word is an unknown option.
  std::vector<std::string>* operands = nullptr;
  // Whether "-h" asks for help as "--help" does.
  bool shortHelp = true;
  // The message for an option not in the table; without it
  // unknown option "WORD".
  std::function<std::string(std::string_view)> unknown;
};

// The one way options are read (the arguments after the program or command
// name): "--help" (and "-h") set `options.help`; an option that takes a
// value has it after "=" (--baud=9600) or as the next argument. Answers the
// first error, or "" when every argument was taken; the names of the
// options met are added to `given`, in order.
template <typename Options>
std::string WalkOptions(std::span<const std::string> args, const std::vector<OptionEntry<Options>>& table,
                        Options& options, std::vector<std::string>& given, const WalkRules& rules = {}) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || (rules.shortHelp && arg == "-h")) {
      options.help = true;
      continue;
    }
    if (rules.operands != nullptr && arg == "--") {
      rules.operands->insert(rules.operands->end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const OptionEntry<Options>* option = nullptr;
    for (const OptionEntry<Options>& candidate : table) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) {
      if (rules.operands != nullptr && !arg.starts_with("--")) {
        rules.operands->emplace_back(arg);
        continue;
      }
      return rules.unknown ? rules.unknown(arg) : "unknown option \"" + std::string(arg) + "\"";
    }
    std::string_view value;
    if (!option->takesValue) {
      if (equals != std::string_view::npos) return std::string(name) + " takes no value";
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return option->missing.empty() ? std::string(name) + " needs a value" : option->missing;
    }
    if (std::string error = option->set(options, value); !error.empty()) return error;
    given.emplace_back(name);
  }
  return "";
}

}  // namespace kestrova
