// The installed kestrova-cli program itself: the user's stored settings
// come from QSettings under XDG_CONFIG_HOME and are never changed by a run.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/RecordBuilder.h"
#include "support/TempDir.h"

extern char** environ;

namespace kestrova {
namespace {

struct Result {
  int status = -1;
  std::string out;
};

// Runs the program with XDG_CONFIG_HOME pointing at `config`.
Result RunProgram(const std::vector<std::string>& args, const std::string& config, const std::string& outFile) {
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config, "HOME=" + config, "LC_ALL=C"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = {KESTROVA_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Result result;
  if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(outFile);
  std::stringstream text;
  text << in.rdbuf();
  result.out = text.str();
  return result;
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
  Result run = RunProgram({"lines", report}, config, dir.File("out.txt"));
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with(" 1. Date and Time: 14/06/26  09:41:07\n")) << run.out;
  EXPECT_NE(run.out.find("17. Heat Pressure:   22.1    22.3 bar\n"), std::string::npos) << run.out;

  run = RunProgram({"lines", "--unit", "psi", "--date", "mdy", report}, config, dir.File("out.txt"));
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("17. Heat Pressure:    320     324 psi\n"), std::string::npos) << run.out;

  std::ifstream in(settings);
  std::stringstream after;
  after << in.rdbuf();
  EXPECT_EQ(after.str(), before);
}

}  // namespace
}  // namespace kestrova
