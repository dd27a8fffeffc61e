// The installed kestrova-cli program itself: the user's stored settings
// come from QSettings under XDG_CONFIG_HOME and are never changed by a run.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "comlink/TracingLink.h"
#include "report/RecordBuilder.h"
#include "support/ProgramRun.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

// Runs the program with XDG_CONFIG_HOME pointing at `config`.
test::CliRun RunProgram(const std::vector<std::string>& args, const std::string& config) {
  return test::RunCliProgram(args, {"XDG_CONFIG_HOME=" + config, "HOME=" + config, "LC_ALL=C"}, config);
}

TEST(CliBinary, ReadsTheUsersSettingsAndLeavesThemUnchanged) {
  test::TempDir dir;
  const std::string config = dir.File("config");
  std::filesystem::create_directories(config + "/Tovrane");
  const std::string settings = config + "/Tovrane/Tovrane Kestrova.conf";
  {
    std::ofstream conf(settings);
    conf << "[Settings]\nPressure%20Unit=1\nDate%20Format=1\n";
  }
  const std::string before = [&] {
    std::ifstream in(settings);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();

  const std::string report = dir.Write("r.wdx", RecordBuilder::Controller({}));
  test::CliRun run = RunProgram({"lines", report}, config);
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with(" 1. Date and Time: 14/06/26  09:41:07\n")) << run.out;
  EXPECT_NE(run.out.find("17. Heat Pressure:   22.1    22.3 bar\n"), std::string::npos) << run.out;

  run = RunProgram({"lines", "--unit", "psi", "--date", "mdy", report}, config);
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("17. Heat Pressure:    320     324 psi\n"), std::string::npos) << run.out;

  std::ifstream in(settings);
  std::stringstream after;
  after << in.rdbuf();
  EXPECT_EQ(after.str(), before);
}

TEST(CliBinary, TraceKeepsEveryByteOfTheSession) {
  test::TempDir dir;
  const std::string config = dir.File("config");
  std::filesystem::create_directories(config);
  // Equipment that never answers: the requests alone, then the time-out.
  const test::PtyPair line;
  const std::string trace = dir.File("session.trace");
  const test::CliRun run = RunProgram({"download", "--equipment", "quarn", "--device", line.SlavePath(), "--timeout",
                                       "1", "--report-folder", dir.File("reports"), "--trace", trace},
                                      config);
  EXPECT_EQ(run.status, 1) << run.err;
  const auto entries = ParseTrace(test::ReadText(trace));
  ASSERT_TRUE(entries.has_value()) << test::ReadText(trace);
  ASSERT_FALSE(entries->empty());
  const TraceEntry& first = entries->front();
  EXPECT_TRUE(first.sent);
  EXPECT_EQ(first.bytes, (std::vector<std::uint8_t>{'P', 'C', 'r', 'e', 'q', 'H', '0', '0'}));
  for (const TraceEntry& entry : *entries) EXPECT_TRUE(entry.sent);

  const test::CliRun refused =
      RunProgram({"zmodem", "receive", "--device", line.SlavePath(), "--trace", dir.File("no/such/trace")}, config);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Could not write the trace"), std::string::npos) << refused.err;
}

TEST(CliBinary, TheTimeOutCountsFromTheLastValidReplyNotTheLastByte) {
  test::TempDir dir;
  const std::string config = dir.File("config");
  std::filesystem::create_directories(config);
  // A line that never stops bringing bytes, none of which make a valid
  // reply: as good as a silent one.
  const test::PtyPair line;
  std::atomic<bool> ended{false};
  bool stillSending = false;
  std::thread noise([&] {
    for (int round = 0; round < 1000 && !ended; ++round) {  // 20 s at the most
      line.Send(std::vector<std::uint8_t>(16, 0x55));
      timespec pause{0, 20000000};
      ::nanosleep(&pause, nullptr);
    }
    stillSending = ended;
  });
  const test::CliRun run = RunProgram({"download", "--equipment", "quarn", "--device", line.SlavePath(), "--timeout",
                                       "1", "--report-folder", dir.File("reports")},
                                      config);
  ended = true;
  noise.join();
  EXPECT_TRUE(stillSending);  // it gave up while the bytes still came
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Nothing usable came from the equipment for 1 seconds: the download was cancelled."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("reports")));
}

}  // namespace
}  // namespace kestrova
