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
  EXPECT_NE(pass.out.find(good + ": PASS (strict; 1 of 9 quantities checked)\n"), std::string::npos) << pass.out;

  const auto fail = Run({"check", "--procedure", "strict", good, slow});
  EXPECT_EQ(fail.status, kExitFailed);
  EXPECT_NE(fail.out.find(slow + ": FAIL (strict; 1 of 9 quantities checked)\n"), std::string::npos) << fail.out;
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

TEST_F(CheckCommandTest, ADataLoggersPhasesAndTheUnitOfItsSentences) {
  // The builder's weld: 25 s of bead-up, a 100 s soak, an 8 s open/close
  // from 125 s, a 6 s ramp, 360 s of cooling; one sample a second.
  FixedLoggerFields fields;
  fields.samples = WeldCurve({});
  const std::string logger = reports_.Write("logger.wdx", RecordBuilder::FixedLogger(fields));
  const auto run = Run({"check", "--procedure", "strict", "--format", "json", "--unit", "bar", logger});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_NE(run.out.find(",\"verdict\":\"PASS\",\"phases\":[{\"phase\":\"Heat/bead-up\",\"start\":"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"phase\":\"Soak\",\"start\":25,\"duration\":100,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"phase\":\"Open/close\",\"start\":125,\"duration\":8,\"mean_pressure\":-2.625}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"sentence\":\"Open/close 8 s is within the 10 s maximum for a 0.784 in wall.\""),
            std::string::npos)
      << run.out;

  // A curve too short to segment says why, and nothing is guessed.
  fields.samples = {{0, 0}, {10, 300}, {20, 0}};
  const std::string brief = reports_.Write("brief.wdx", RecordBuilder::FixedLogger(fields));
  const auto refused = Run({"check", "--procedure", "strict", "--format", "json", brief});
  EXPECT_NE(refused.out.find(",\"phases_not_found\":\"the pressure curve has only 3 samples\","), std::string::npos)
      << refused.out;

  // Controllers have no curve: neither key; bar in the sentences.
  ControllerFields controller;
  controller.actual.fusePressure = 398;
  const std::string zvk = reports_.Write("zvk.wdx", RecordBuilder::Controller(controller));
  std::ofstream(config_.File("kestrova/procedures/fuse.json"))
      << R"({"title": "Fuse", "source": {"document": "Test", "edition": "1", "clause": "T2"},
             "quantities": {"fuse_pressure": {"unit": "psi", "min": 60, "max": 90}}})";
  const auto bar = Run({"check", "--procedure", "fuse", "--unit", "bar", zvk});
  EXPECT_NE(
      bar.out.find("  FAIL        Fusion pressure 27.45 bar exceeds the 27.38 bar maximum (gauge, for 4.1-6.2 bar "
                   "interfacial with 1.9 bar drag); target 22.1 bar.\n"),
      std::string::npos)
      << bar.out;
  const auto json = Run({"check", "--procedure", "fuse", "--format", "json", zvk});
  EXPECT_EQ(json.out.find("phases"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"actual\":398,"), std::string::npos) << json.out;
  EXPECT_EQ(Run({"check", "--unit", "atm", zvk}).status, kExitUsage);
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
