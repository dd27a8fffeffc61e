// kestrova-cli's help and usage texts, made from its table of commands:
// every command and option a row has is in them, each command's help is
// its own, and the options are read as the tools read theirs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliCommand.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::CliRun;

std::vector<std::string> Words(const std::string& name) {
  std::vector<std::string> words;
  std::istringstream in(name);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class CliHelpTest : public ::testing::Test {
 protected:
  CliRun Run(const std::vector<std::string>& args) { return test::RunCliInProcess(args, profile); }
  MemoryProfile profile;
};

TEST_F(CliHelpTest, EveryCommandAndOptionOfTheTableIsInTheHelp) {
  const CliRun usage = Run({"--help"});
  ASSERT_EQ(usage.status, kExitDone);
  for (const CliCommand& command : CliCommands()) {
    std::vector<std::string> args = Words(command.name);
    args.insert(args.begin(), "help");
    const CliRun help = Run(args);
    EXPECT_EQ(help.status, kExitDone) << command.name << ": " << help.err;
    args.erase(args.begin());
    args.push_back("--help");
    const CliRun asked = Run(args);
    EXPECT_EQ(asked.status, kExitDone) << command.name << ": " << asked.err;
    EXPECT_EQ(asked.out, help.out) << command.name;

    EXPECT_NE(usage.out.find(command.about), std::string::npos) << command.name;
    EXPECT_NE(help.out.find(command.about), std::string::npos) << command.name;
    std::string usageLines;
    for (const std::string& line : command.usage) {
      usageLines += line + "\n";
      EXPECT_NE(usage.out.find("  " + line + "\n"), std::string::npos) << line;
      EXPECT_NE(help.out.find("  " + line + "\n"), std::string::npos) << line;
    }
    const std::string named = "kestrova-cli " + command.name;
    EXPECT_TRUE(usageLines.starts_with(named + " ") || usageLines.starts_with(named + "\n")) << usageLines;
    for (const CliOption& option : command.options) {
      // A usage line that leaves an option out hides it from --help and
      // from the manual pages made to match it.
      EXPECT_NE(usageLines.find(option.name + (option.value.empty() ? "" : " ")), std::string::npos)
          << command.name << " " << option.name;
      EXPECT_NE(help.out.find("  " + option.name), std::string::npos) << command.name << " " << option.name;
      EXPECT_FALSE(option.help.empty()) << command.name << " " << option.name;
    }
  }
}

TEST_F(CliHelpTest, AGroupsHelpHasEachOfItsCommandsAndAnUnknownTopicIsBadUsage) {
  const CliRun group = Run({"help", "zmodem"});
  ASSERT_EQ(group.status, kExitDone);
  for (const char* name : {"zmodem receive", "zmodem send"}) {
    const CliCommand* command = FindCliCommand(name);
    ASSERT_NE(command, nullptr) << name;
    EXPECT_NE(group.out.find(command->about), std::string::npos) << name;
  }
  EXPECT_EQ(Run({"zmodem", "--help"}).out, group.out);
  EXPECT_EQ(group.out.find("lines    prints"), std::string::npos);

  const CliRun unknown = Run({"help", "lnes"});
  EXPECT_EQ(unknown.status, kExitUsage);
  EXPECT_TRUE(unknown.err.starts_with("kestrova-cli: unknown command 'lnes'\n\nUsage:\n")) << unknown.err;
  EXPECT_TRUE(unknown.out.empty());
}

TEST_F(CliHelpTest, ABadCommandLineIsAnsweredWithTheWholeUsage) {
  const std::string usage = Run({"--help"}).out;
  EXPECT_EQ(Run({"-h"}).out, usage);
  EXPECT_EQ(Run({"help"}).out, usage);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"zmodem", "fetch"}, "zmodem takes receive or send"},
      {{"lines", "--cp1252=yes", "a.wdx"}, "--cp1252 takes no value"},
      {{"joints", "scan", "--job", "J"}, "unknown option '--job' for joints scan"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, kExitUsage) << c.error;
    EXPECT_EQ(run.err, "kestrova-cli: " + c.error + "\n\n" + usage);
    EXPECT_TRUE(run.out.empty()) << c.error;
  }
}

TEST_F(CliHelpTest, AnOptionsValueMayFollowAnEqualsSignAsTheToolsTakeIt) {
  test::TempDir dir;
  const std::string file = dir.Write("report.wdx", RecordBuilder::Controller({}));
  const CliRun apart = Run({"lines", "--unit", "bar", "--date", "dmy", file});
  ASSERT_EQ(apart.status, kExitDone) << apart.err;
  const CliRun joined = Run({"lines", "--unit=bar", "--date=dmy", file});
  EXPECT_EQ(joined.status, kExitDone) << joined.err;
  EXPECT_EQ(joined.out, apart.out);
  EXPECT_NE(joined.out.find(" bar\n"), std::string::npos);
  // A file named like an option stays a file after "--".
  const CliRun dashed = Run({"lines", "--", "--unit=bar"});
  EXPECT_EQ(dashed.status, kExitFailed) << dashed.err;
}

}  // namespace
}  // namespace kestrova
