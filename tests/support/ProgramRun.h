#pragma once

// Running the tool programs from the tests: each started with posix_spawn,
// its output into files, every wait bounded, and nothing left running when
// a test fails half-way.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrova::test {

using std::chrono::milliseconds;
using std::chrono::seconds;

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits at most `limit` for `pid` to end: its exit status, or -1 when it
// was ended by a signal or did not exit in time (it is then killed).
inline int WaitForExit(pid_t pid, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// What a started program's environment is: the test's own with the
// entries given added (replacing a name there), or the entries alone.
enum class Environment { kInherited, kExactly };

class Program {
 public:
  // argv[0] is the program's path. `environment` entries ("NAME=value")
  // are added to the test's own environment, replacing a name there.
  Program(std::vector<std::string> argv, const std::string& stdoutPath, const std::string& stderrPath,
          const std::vector<std::string>& environment = {}, Environment mode = Environment::kInherited) {
    std::vector<std::string> env = environment;
    for (char** entry = mode == Environment::kInherited ? environ : nullptr; entry != nullptr && *entry != nullptr;
         ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      bool replaced = false;
      for (const std::string& given : environment) replaced = replaced || given.starts_with(name + "=");
      if (!replaced) env.push_back(text);
    }
    std::vector<char*> argp;
    for (std::string& arg : argv) argp.push_back(arg.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }

  // The exit status; -1 when the program was ended by a signal, or did not
  // exit within `limit` (it is then killed).
  int Wait(milliseconds limit) {
    if (pid_ <= 0) return -1;
    const int status = WaitForExit(pid_, limit);
    pid_ = -1;
    return status;
  }

  int Stop(int signal, milliseconds limit = seconds(5)) {
    if (pid_ > 0) kill(pid_, signal);
    return Wait(limit);
  }

 private:
  pid_t pid_ = -1;
};

// Runs a program to its end: its exit status (-1 as for Wait).
inline int RunToExit(const std::vector<std::string>& argv, const std::string& stdoutPath, const std::string& stderrPath,
                     milliseconds limit = seconds(10)) {
  Program program(argv, stdoutPath, stderrPath);
  return program.Wait(limit);
}

// A running line-sim: the two ends it prints ("A PATH", "B PATH") are read
// from its output file as soon as they are there.
class LineSimRun {
 public:
  LineSimRun(const std::string& path, const std::vector<std::string>& options, const std::string& stdoutPath,
             const std::string& stderrPath)
      : program_(Argv(path, options), stdoutPath, stderrPath) {
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (program_.Started() && std::chrono::steady_clock::now() < deadline) {
      // Only whole lines: the last one may still be on its way.
      const std::string text = ReadText(stdoutPath);
      std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
      std::string line;
      while (std::getline(lines, line)) {
        if (line.starts_with("A ")) endA_ = line.substr(2);
        if (line.starts_with("B ")) endB_ = line.substr(2);
      }
      if (!endA_.empty() && !endB_.empty()) return;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  bool Ready() const { return !endA_.empty() && !endB_.empty(); }
  const std::string& EndA() const { return endA_; }
  const std::string& EndB() const { return endB_; }
  int Stop() { return program_.Stop(SIGTERM); }

 private:
  static std::vector<std::string> Argv(const std::string& path, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  Program program_;
  std::string endA_;
  std::string endB_;
};

}  // namespace kestrova::test
