// Printing into one PDF file, by hand (not a test):
//   bench_print [REPORTS]
// writes REPORTS (400) data-logger and machine-controller reports into a
// temporary folder, then prints them with `kestrova-cli print` in-process,
// one page a report (the data-logger and controller reports in turn) and
// four controller reports a page, each job in a child process of its own
// so that its peak memory (maximum resident set) is its alone. A job of a
// tenth as many reports is measured too: a job that held every document
// would grow with the job, one that holds one at a time does not.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "report/SampleReports.h"

namespace {

struct JobFigures {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs the print command in a child and answers its time and peak memory.
JobFigures RunJob(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    kestrova::MemoryProfile profile;
    std::FILE* devnull = std::fopen("/dev/null", "w");
    ::_exit(kestrova::RunCli(args, profile, devnull, stderr));
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  JobFigures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peakKiB = usage.ru_maxrss;
  figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return figures;
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const int reports = argc > 1 ? std::max(4, std::atoi(argv[1])) : 400;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char pattern[] = "/tmp/kestrova-bench-print-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;

  std::vector<std::uint8_t> logger;
  for (const kestrova::SampleReport& sample : kestrova::SampleReports()) {
    if (sample.fileName == "qbx-wn.wdx") logger = sample.bytes;
  }
  std::vector<std::string> mixed, controllers;
  for (int i = 0; i < reports; ++i) {
    kestrova::ControllerFields fields;
    fields.head.jointNumber = i + 1;
    const std::string controller = folder + "/c" + std::to_string(i) + ".wdx";
    Write(controller, kestrova::RecordBuilder::Controller(fields));
    controllers.push_back(controller);
    if (i % 2 == 0) {
      const std::string path = folder + "/l" + std::to_string(i) + ".wdx";
      Write(path, logger);
      mixed.push_back(path);
    } else {
      mixed.push_back(controller);
    }
  }

  struct Job {
    const char* name;
    std::vector<std::string> args;
    int pages;
  };
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& files, std::size_t count) {
    args.insert(args.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
    return args;
  };
  const std::size_t n = static_cast<std::size_t>(reports);
  const std::size_t tenth = n / 10;
  const std::string pdf = folder + "/out.pdf";
  const Job jobs[] = {
      {"one a page", with({"print", "--many", "-o", pdf}, mixed, n), reports},
      {"one a page, a tenth", with({"print", "--many", "-o", pdf}, mixed, tenth), static_cast<int>(tenth)},
      {"four a page", with({"print", "--four-up", "-o", pdf}, controllers, n), (reports + 3) / 4},
      {"four a page, a tenth", with({"print", "--four-up", "-o", pdf}, controllers, tenth),
       static_cast<int>((tenth + 3) / 4)},
  };
  for (const Job& job : jobs) {
    const JobFigures figures = RunJob(job.args);
    std::printf(
        "%-22s %4zu reports, %3d pages: %6.2f s, %7.1f pages/s, %6.1f reports/s, peak %6.1f MiB, PDF %.1f MiB%s\n",
        job.name, job.args.size() - 4, job.pages, figures.seconds, job.pages / figures.seconds,
        static_cast<double>(job.args.size() - 4) / figures.seconds, static_cast<double>(figures.peakKiB) / 1024.0,
        static_cast<double>(std::filesystem::file_size(pdf)) / (1024.0 * 1024.0),
        figures.status == 0 ? "" : " (failed)");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
