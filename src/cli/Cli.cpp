#include "cli/Cli.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KestrovaVersion.h"
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "platform/OverlayProfile.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {
namespace {

// The second words of a group's commands, "receive or send" for
// "zmodem"; empty when `group` is no group.
std::string GroupWords(std::string_view group) {
  std::vector<std::string> words;
  for (const CliCommand& command : CliCommands()) {
    if (command.name.size() > group.size() && command.name.starts_with(group) && command.name[group.size()] == ' ')
      words.push_back(command.name.substr(group.size() + 1));
  }
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The command the first one or two words name (`words` says how many),
// or nullptr.
const CliCommand* CommandOf(const std::vector<std::string>& args, std::size_t& words) {
  if (args.size() >= 2) {
    if (const CliCommand* command = FindCliCommand(args[0] + " " + args[1]); command != nullptr) {
      words = 2;
      return command;
    }
  }
  words = 1;
  return FindCliCommand(args[0]);
}

// `help [COMMAND]`: the command's or group's name, or an error.
CliParse ParseHelp(const std::vector<std::string>& args) {
  CliParse result;
  result.options.command = "help";
  if (args[0] != "help" || args.size() < 2) return result;
  std::size_t words = 0;
  const std::vector<std::string> topic(args.begin() + 1, args.end());
  if (const CliCommand* command = CommandOf(topic, words); command != nullptr && words == topic.size()) {
    result.options.helpTopic = command->name;
  } else if (topic.size() == 1 && !GroupWords(topic[0]).empty()) {
    result.options.helpTopic = topic[0];
  } else {
    result.error = "unknown command '" + topic[0] + (topic.size() > 1 ? " " + topic[1] : "") + "'";
  }
  return result;
}

}  // namespace

void ApplyOverrides(const CliOptions& options, OverlayProfile& profile) {
  if (options.pressureUnit) profile.Override(kSettingsSection, kKeyPressureUnit, std::to_string(*options.pressureUnit));
  if (options.dateFormat) profile.Override(kSettingsSection, kKeyDateFormat, std::to_string(*options.dateFormat));
  if (options.reportFolder) {
    std::string folder = *options.reportFolder;
    if (!folder.ends_with('/')) folder += '/';
    profile.Override(kSettingsSection, kKeyReportFolder, folder);
  }
}

CliParse ParseCli(const std::vector<std::string>& args) {
  CliParse result;
  CliOptions& o = result.options;
  if (args.empty()) {
    result.error = "no command given";
    return result;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return ParseHelp(args);
  if (args[0] == "--version") {
    o.command = "version";
    return result;
  }
  std::size_t words = 0;
  const CliCommand* command = CommandOf(args, words);
  if (command == nullptr) {
    const std::string group = GroupWords(args[0]);
    if (group.empty()) {
      result.error = "unknown command '" + args[0] + "'";
    } else if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
      o.command = "help";
      o.helpTopic = args[0];
    } else {
      result.error = args[0] + " takes " + group;
    }
    return result;
  }
  o.command = command->name;
  // Words that are no option are operands (a single "-" and "-x" too, as
  // file names); "--" makes every word after it one.
  WalkRules rules;
  rules.operands = &o.operands;
  rules.shortHelp = false;
  rules.unknown = [command](std::string_view word) {
    return "unknown option '" + std::string(word) + "' for " + command->name;
  };
  std::vector<std::string> given;
  result.error = WalkOptions(std::span<const std::string>(args).subspan(words), command->options, o, given, rules);
  if (!result.error.empty()) return result;
  if (o.help) {
    o.command = "help";
    o.helpTopic = command->name;
    return result;
  }
  result.error = command->check(o);
  return result;
}

int RunCli(const std::vector<std::string>& args, Profile& stored, std::FILE* out, std::FILE* err,
           const SerialDeviceRoots& roots) {
  const CliParse parse = ParseCli(args);
  if (!parse.error.empty()) {
    Write(err, "kestrova-cli: " + parse.error + "\n\n" + CliUsageText());
    return kExitUsage;
  }
  const CliOptions& options = parse.options;
  if (options.command == "help") {
    Write(out, options.helpTopic.empty() ? CliUsageText() : CliCommandHelp(options.helpTopic));
    return kExitDone;
  }
  if (options.command == "version") {
    Write(out, std::string("kestrova-cli ") + VersionText() + "\n");
    return kExitDone;
  }
  CliContext context{stored, out, err, roots};
  return FindCliCommand(options.command)->run(options, context);
}

}  // namespace kestrova
