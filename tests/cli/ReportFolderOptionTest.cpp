// `--report-folder` as scripts use it: a relative folder is taken from where
// the run was started, which the run never leaves, and a folder that cannot
// be one falls back to the default folder with a line on stderr that says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "extract/DownloadBuilder.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Each test runs from a folder of its own, "<tmp>/start", with HOME in the
// temporary folder; both are put back afterwards.
class ReportFolderOption : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = fs::current_path();
    fs::create_directories(dir.File("start/in"));
    fs::create_directories(dir.File("home"));
    fs::current_path(dir.File("start"));
    // Two controller reports and one download of one record, named from
    // the start folder.
    ControllerFields other;
    other.head.jointNumber = 18;
    dir.Write("start/in/one.wdx", RecordBuilder::Controller({}));
    dir.Write("start/in/two.wdx", RecordBuilder::Controller(other));
    QuarnDownload download;
    download.records = {JointDataOf(RecordBuilder::FixedLogger({}))};
    dir.Write("start/in/data.qn", BuildQuarnFile(download));
  }
  void TearDown() override { fs::current_path(savedCwd_); }

  test::CliRun Run(const std::vector<std::string>& args) { return test::RunCliInProcess(args, profile); }
  std::string Start() const { return dir.File("start"); }

  test::TempDir dir;
  test::ScopedEnv home{"HOME", dir.File("home")};
  MemoryProfile profile;

 private:
  fs::path savedCwd_;
};

TEST_F(ReportFolderOption, ARelativeFolderIsTakenFromWhereTheRunStartedWhichItNeverLeaves) {
  const std::string reports = Start() + "/rel/reports/";
  test::CliRun run = Run({"csv", "--report-folder", "rel/reports", "in/one.wdx", "in/two.wdx"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out, reports + "CSV/Job J-2026-0417 Joint 17 06-14-26  09-41-07.csv\n" + reports +
                         "CSV/Job J-2026-0417 Joint 18 06-14-26  09-41-07.csv\n");
  EXPECT_EQ(fs::current_path(), fs::path(Start()));

  run = Run({"extract", "--report-folder", "rel/reports", "--folder", "F", "in/data.qn", "in/data.qn"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out, reports + "F/0001 Velkor job J-2026-0417 joint 17 by E-1182.wdx\n" + reports +
                         "F/0001 Velkor job J-2026-0417 joint 17 by E-1182 (1).wdx\n");
  EXPECT_EQ(fs::current_path(), fs::path(Start()));

  // Nothing was made below the report folder by taking the relative name
  // from inside it, nor in the default folder.
  EXPECT_FALSE(fs::exists(reports + "rel"));
  EXPECT_FALSE(fs::exists(dir.File("home/My Reports")));
}

TEST_F(ReportFolderOption, AFolderThatIsAFileFallsBackToTheDefaultAndSaysSoOnce) {
  dir.Write("start/plain", {'x'});
  const std::string plain = Start() + "/plain";
  const std::string fallback = dir.File("home/My Reports/");
  const std::string note = "Tovrane Kestrova: " + plain + " is not a folder; using " + fallback + "\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {{"csv", "--report-folder", "plain", "in/one.wdx", "in/two.wdx"},
       {fallback + "CSV/Job J-2026-0417 Joint 17 06-14-26  09-41-07.csv",
        fallback + "CSV/Job J-2026-0417 Joint 18 06-14-26  09-41-07.csv"}},
      {{"extract", "--report-folder", plain, "--folder", "F", "in/data.qn", "in/data.qn"},
       {fallback + "F/0001 Velkor job J-2026-0417 joint 17 by E-1182.wdx",
        fallback + "F/0001 Velkor job J-2026-0417 joint 17 by E-1182 (1).wdx"}},
      {{"extract", "--report-folder", plain + "/below", "--folder", "G", "in/data.qn"},
       {fallback + "G/0001 Velkor job J-2026-0417 joint 17 by E-1182.wdx"}},
  };
  for (const Case& c : cases) {
    const test::CliRun run = Run(c.args);
    EXPECT_EQ(run.status, kExitDone) << c.args[0] << run.err;
    std::string expected;
    for (const std::string& path : c.written) expected += path + "\n";
    EXPECT_EQ(run.out, expected) << c.args[2];
    for (const std::string& path : c.written) EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // Once for the run, however many files it writes.
    EXPECT_EQ(Count(run.err, note), 1u) << run.err;
    EXPECT_EQ(fs::current_path(), fs::path(Start()));
  }
  // The file named is left as it was, and the user's setting untouched.
  EXPECT_EQ(test::ReadFileBytes(plain), (std::vector<std::uint8_t>{'x'}));
  EXPECT_EQ(profile.WriteCount(), 0);
}

TEST_F(ReportFolderOption, AUsableFolderHasNothingToSay) {
  const test::CliRun run = Run({"csv", "--report-folder", "ok", "in/one.wdx"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.err, "WDX to CSV Conversion: Converted files were placed in " + Start() + "/ok/CSV/\n");
}

}  // namespace
}  // namespace kestrova
