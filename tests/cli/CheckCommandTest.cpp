// kestrova-cli check and procedures over reports built field by field and
// a procedure of the test's own in a user folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

class CheckCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(config_.File("kestrova/procedures"));
    // Open/close at most 10 s for walls up to 1 in; the default joint's
    // 0.784 in wall is in that row.
    std::ofstream(config_.File("kestrova/procedures/strict.json"))
        << R"({"title": "Strict test procedure", "source": {"document": "Test", "edition": "1", "clause": "T1"},
               "quantities": {"open_close": {"unit": "s", "by_wall_inch": [{"up_to": 1, "max": 10}]}}})";
  }

  std::string Report(const std::string& name, int openClose) {
    ControllerFields fields;
    fields.actual.openClose = openClose;
    return reports_.Write(name, RecordBuilder::Controller(fields));
  }

  test::CliRun Run(const std::vector<std::string>& args) { return test::RunCliInProcess(args, profile_); }

  test::TempDir config_, reports_;
  test::ScopedEnv env_{"XDG_CONFIG_HOME", config_.path()};
  MemoryProfile profile_;
};

TEST_F(CheckCommandTest, ExitIsOneWhenAJointFailsAndZeroWhenAllPass) {
  const std::string good = Report("good.wdx", 9);
  const std::string slow = Report("slow.wdx", 14);

  const auto pass = Run({"check", "--procedure", "strict", good});
  EXPECT_EQ(pass.status, kExitDone) << pass.err;
  EXPECT_NE(pass.out.find(good + ": PASS (strict)\n"), std::string::npos) << pass.out;

  const auto fail = Run({"check", "--procedure", "strict", good, slow});
  EXPECT_EQ(fail.status, kExitFailed);
  EXPECT_NE(fail.out.find(slow + ": FAIL (strict)\n"), std::string::npos) << fail.out;
  EXPECT_NE(fail.out.find("  FAIL        Open/close 14 s exceeds the 10 s maximum for a 0.784 in wall; target 8 s.\n"),
            std::string::npos)
      << fail.out;
}

TEST_F(CheckCommandTest, JsonIsOneObjectAReport) {
  const std::string slow = Report("slow.wdx", 14);
  const auto run = Run({"check", "--procedure", "strict", "--format", "json", slow});
  EXPECT_EQ(run.status, kExitFailed);
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  EXPECT_TRUE(run.out.starts_with("{\"file\":\"" + slow + "\",\"procedure\":\"strict\",\"verdict\":\"FAIL\""))
      << run.out;
  EXPECT_NE(run.out.find("{\"quantity\":\"open_close\",\"verdict\":\"FAIL\",\"sentence\":\"Open/close 14 s exceeds "
                         "the 10 s maximum for a 0.784 in wall; target 8 s.\",\"actual\":14,\"target\":8,"
                         "\"min\":null,\"max\":10}"),
            std::string::npos)
      << run.out;
}

TEST_F(CheckCommandTest, BadUsageAndFilesThatAreNoReport) {
  const std::string good = Report("good.wdx", 9);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"check"}, kExitUsage, "check needs a report file"},
      {{"check", "--format", "csv", good}, kExitUsage, "--format takes table or json"},
      {{"check", "--procedure", "nope", good}, kExitUsage, "Procedure Check: no procedure named nope"},
      {{"check", "--procedure", "strict", reports_.File("missing.wdx")}, kExitFailed, "missing.wdx: "},
      {{"procedures", "extra"}, kExitUsage, "unknown word 'extra' for procedures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

TEST_F(CheckCommandTest, ProceduresListsTheShippedAndTheUsersWithTheirSources) {
  std::ofstream(config_.File("kestrova/procedures/broken.json")) << "{";
  const auto run = Run({"procedures"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_NE(run.out.find("generic-pe-butt-fusion\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("strict\tStrict test procedure\tTest, 1, T1\t" +
                         config_.File("kestrova/procedures/strict.json") + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("broken.json: not a JSON file"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kestrova
