#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "comlink/SerialDevices.h"
#include "platform/OptionWalk.h"
#include "platform/Profile.h"

namespace kestrova {

// What a command runs with: the user's settings (never written back), the
// two streams, and where serial devices are looked for.
struct CliContext {
  Profile& stored;
  std::FILE* out;
  std::FILE* err;
  const SerialDeviceRoots& roots;
};

using CliOption = OptionEntry<CliOptions>;

// One command of kestrova-cli. A command of a group has two words
// ("zmodem send"); the group's word alone is no command.
struct CliCommand {
  std::string name;
  // Its lines of the usage text, each after "  " (continuation lines
  // aligned by their own blanks).
  std::vector<std::string> usage;
  // What it does, as --help says it: lines that start with the command's
  // name, continued under the text.
  std::string about;
  std::vector<CliOption> options;
  // The operands and the combinations of options, after every option was
  // taken: an error text, or "" when the command can run.
  std::function<std::string(const CliOptions&)> check;
  std::function<int(const CliOptions&, CliContext&)> run;
};

// Every command, in the order the usage text lists them.
const std::vector<CliCommand>& CliCommands();

// The command named so, or nullptr.
const CliCommand* FindCliCommand(std::string_view name);

// The whole usage text (--help, and after a usage error).
std::string CliUsageText();

// The help of one command, or of every command of a group ("zmodem"):
// its usage lines, what it does, and its options one a line.
std::string CliCommandHelp(std::string_view name);

// An option that takes a value: `take` answers whether the value is good;
// a bad or missing value is answered `takes` ("--port takes 1, 2, 3 or 4").
CliOption ValueOption(std::string name, std::string value, std::string help, std::string takes,
                      std::function<bool(CliOptions&, std::string_view)> take);
// An option whose value is any text but an empty one, kept in `field`.
CliOption TextOption(std::string name, std::string value, std::string help, std::string takes,
                     std::optional<std::string> CliOptions::*field);
// An option that takes no value.
CliOption FlagOption(std::string name, std::string help, std::function<void(CliOptions&)> set);

// The options several commands take, worded alike everywhere.
CliOption UnitOption();
CliOption DateOption();
CliOption SearchRangeOption();
CliOption ReportFolderOption();
CliOption FolderNameOption();
CliOption DeviceOption();
CliOption TraceOption();
CliOption BaudOption();

}  // namespace kestrova
