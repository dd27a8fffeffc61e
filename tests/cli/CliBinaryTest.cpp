// The installed kestrova-cli program itself: the user's stored settings
// come from QSettings under XDG_CONFIG_HOME and are never changed by a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "report/RecordBuilder.h"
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

}  // namespace
}  // namespace kestrova
