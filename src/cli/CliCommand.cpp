#include "cli/CliCommand.h"

#include <algorithm>
#include <utility>

#include "cli/CliText.h"
#include "report/PressureUnits.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

// Whether `name` is the command or, a group's word, one of its commands.
bool Names(const CliCommand& command, std::string_view name) {
  return command.name == name ||
         (command.name.starts_with(name) && command.name.size() > name.size() && command.name[name.size()] == ' ');
}

constexpr std::string_view kSettingsNote =
    "The pressure unit, date format and search range default to the user's\n"
    "settings (search range 100); options override them for this run only.\n"
    "Exit status: 0 done, 1 the work failed, 2 bad usage.\n";

}  // namespace

const CliCommand* FindCliCommand(std::string_view name) {
  for (const CliCommand& command : CliCommands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string CliUsageText() {
  std::string text = "Usage:\n";
  for (const CliCommand& command : CliCommands()) {
    for (const std::string& line : command.usage) text += "  " + line + "\n";
  }
  text += "  kestrova-cli --help | --version\n";
  text += "  kestrova-cli help COMMAND | COMMAND --help\n";
  text += "\n";
  for (const CliCommand& command : CliCommands()) text += command.about;
  text += "\n";
  text += kSettingsNote;
  return text;
}

std::string CliCommandHelp(std::string_view name) {
  std::string usage = "Usage:\n";
  std::string about;
  std::vector<const CliOption*> options;
  for (const CliCommand& command : CliCommands()) {
    if (!Names(command, name)) continue;
    for (const std::string& line : command.usage) usage += "  " + line + "\n";
    about += command.about;
    for (const CliOption& option : command.options) {
      const bool listed = std::any_of(options.begin(), options.end(),
                                      [&](const CliOption* shown) { return shown->name == option.name; });
      if (!listed) options.push_back(&option);
    }
  }
  std::string text = usage + "\n" + about;
  if (!options.empty()) {
    std::size_t width = 0;
    for (const CliOption* option : options) {
      width = std::max(width, option->name.size() + (option->value.empty() ? 0 : option->value.size() + 1));
    }
    text += "\nOptions:\n";
    for (const CliOption* option : options) {
      std::string shown = option->name + (option->value.empty() ? "" : " " + option->value);
      shown.resize(width, ' ');
      text += "  " + shown + "  " + option->help + "\n";
    }
  }
  text += "\n";
  text += kSettingsNote;
  return text;
}

CliOption ValueOption(std::string name, std::string value, std::string help, std::string takes,
                      std::function<bool(CliOptions&, std::string_view)> take) {
  return CliOption(
      std::move(name), true,
      [take = std::move(take), takes](CliOptions& options, std::string_view text) -> std::string {
        return take(options, text) ? "" : takes;
      },
      std::move(value), std::move(help), takes);
}

CliOption TextOption(std::string name, std::string value, std::string help, std::string takes,
                     std::optional<std::string> CliOptions::*field) {
  return ValueOption(std::move(name), std::move(value), std::move(help), std::move(takes),
                     [field](CliOptions& o, std::string_view text) {
                       if (text.empty()) return false;
                       o.*field = std::string(text);
                       return true;
                     });
}

CliOption FlagOption(std::string name, std::string help, std::function<void(CliOptions&)> set) {
  return CliOption(
      std::move(name), false,
      [set = std::move(set)](CliOptions& options, std::string_view) -> std::string {
        set(options);
        return "";
      },
      "", std::move(help));
}

CliOption UnitOption() {
  return ValueOption("--unit", PressureUnitWords("|", "|"), "the pressure unit for this run",
                     "--unit takes " + PressureUnitWords(", ", " or "), [](CliOptions& o, std::string_view word) {
                       const PressureUnitInfo* unit = PressureUnitOfWord(word);
                       if (unit != nullptr) o.pressureUnit = unit->setting;
                       return unit != nullptr;
                     });
}

CliOption DateOption() {
  return ValueOption("--date", "mdy|dmy", "the date format for this run: month or day first", "--date takes mdy or dmy",
                     [](CliOptions& o, std::string_view word) {
                       if (word == "mdy") o.dateFormat = kMonthFirst;
                       if (word == "dmy") o.dateFormat = kDayFirst;
                       return word == "mdy" || word == "dmy";
                     });
}

CliOption SearchRangeOption() {
  return ValueOption("--search-range", "P", "the search range in per cent (5 to 100 in steps of 5)",
                     "--search-range takes a percentage from 5 to 100 in steps of 5",
                     [](CliOptions& o, std::string_view text) {
                       const auto percent = ParseInt(text);
                       // The toolbar offers 5 to 100 per cent in steps of 5.
                       if (!percent || *percent < 5 || *percent > 100 || *percent % 5 != 0) return false;
                       o.searchRange = *percent;
                       return true;
                     });
}

CliOption ReportFolderOption() {
  return TextOption("--report-folder", "DIR", "the report folder for this run", "--report-folder takes a folder",
                    &CliOptions::reportFolder);
}

CliOption FolderNameOption() {
  return ValueOption("--folder", "NAME", "the name of the new download folder, checked as the dialog checks it",
                     "--folder takes a folder name", [](CliOptions& o, std::string_view text) {
                       o.folderName = std::string(text);
                       return true;
                     });
}

CliOption DeviceOption() {
  return TextOption("--device", "PATH", "the tty device of the line", "--device takes a tty device path",
                    &CliOptions::device);
}

CliOption TraceOption() {
  return TextOption("--trace", "FILE", "every byte of the session both ways into FILE", "--trace takes a file name",
                    &CliOptions::trace);
}

CliOption BaudOption() {
  return ValueOption("--baud", "N", "the line's speed (9600 by default)", "--baud takes a baud rate",
                     [](CliOptions& o, std::string_view text) {
                       const auto baud = ParseInt(text);
                       if (!baud || *baud <= 0) return false;
                       o.baud = *baud;
                       return true;
                     });
}

}  // namespace kestrova
