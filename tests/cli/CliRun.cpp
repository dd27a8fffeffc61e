#include "cli/CliRun.h"

#include <cstdio>
#include <cstdlib>

#include "cli/Cli.h"
#include "support/ProgramRun.h"

namespace kestrova::test {
namespace {

// Collects what a command writes to one of its streams.
class Capture {
 public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace

CliRun RunCliInProcess(const std::vector<std::string>& args, Profile& profile, const SerialDeviceRoots& roots) {
  Capture out;
  Capture err;
  CliRun run;
  run.status = RunCli(args, profile, out.file(), err.file(), roots);
  run.out = out.Text();
  run.err = err.Text();
  return run;
}

CliRun RunCliProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     const std::string& scratch) {
  std::vector<std::string> argv = {KESTROVA_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string outFile = scratch + "/stdout.txt";
  const std::string errFile = scratch + "/stderr.txt";
  CliRun run;
  {
    Program program(argv, outFile, errFile, environment, Environment::kExactly);
    run.status = program.Wait(seconds(120));
  }
  run.out = ReadText(outFile);
  run.err = ReadText(errFile);
  return run;
}

}  // namespace kestrova::test
