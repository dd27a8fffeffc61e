// kestrova-cli print: the report files through the print job into one PDF
// file or to a printer queue, the built program with no display; the
// printer is a CUPS scheduler of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/PrivateCups.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::CliRun;
using test::PdfPageCount;
using test::ReadText;

class PrintTest : public ::testing::Test {
 protected:
  CliRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) const {
    const std::string home = dir_.File("home");
    const std::string runtime = dir_.File("runtime");
    std::filesystem::create_directories(home);
    // Qt asks for the user's runtime folder and warns on stderr without
    // one (or with one that others can read).
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home, "HOME=" + home,
                                            "XDG_RUNTIME_DIR=" + runtime, "LC_ALL=C"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return test::RunCliProgram(args, environment, home);
  }
  CliRun RunInProcess(const std::vector<std::string>& args) { return test::RunCliInProcess(args, profile_); }

  std::string Controller(const std::string& job) const {
    ControllerFields fields;
    fields.head.jobNumber = job;
    return dir_.Write(job + ".wdx", RecordBuilder::Controller(fields));
  }
  std::vector<std::string> Controllers(int count) const {
    std::vector<std::string> files;
    for (int i = 1; i <= count; ++i) files.push_back(Controller("JOB-" + std::to_string(i)));
    return files;
  }
  std::string Logger(const std::string& name) const {
    FixedLoggerFields fields;
    fields.samples = {{300, 0}, {10, 100}, {20, 200}};
    return dir_.Write(name + ".wdx", RecordBuilder::FixedLogger(fields));
  }
  static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& files) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
  }

  test::TempDir dir_;
  MemoryProfile profile_;
};

TEST_F(PrintTest, OnePageAReportIntoOnePdf) {
  const std::string pdf = dir_.File("many.pdf");
  const std::vector<std::string> files{Logger("logger"), Controller("JOB-1"),
                                       dir_.Write("packed.wdx", RecordBuilder::PackedLogger({}))};
  for (const bool flag : {false, true}) {
    std::vector<std::string> args{"print", "-o", pdf};
    if (flag) args.push_back("--many");
    const CliRun run = RunProgram(With(args, files));
    ASSERT_EQ(run.status, kExitDone) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(PdfPageCount(pdf), 3);
    const std::string bytes = ReadText(pdf);
    EXPECT_TRUE(bytes.starts_with("%PDF"));
    // Text stays text, and the pages are printed pages: the logo's picture
    // is on every one.
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
    EXPECT_NE(bytes.find("/Subtype /Image"), std::string::npos);
  }
}

TEST_F(PrintTest, FourUpPutsFourControllerReportsOnAPage) {
  struct Case {
    int files;
    int pages;
  };
  for (const Case c : {Case{3, 1}, Case{4, 1}, Case{7, 2}}) {
    const std::string pdf = dir_.File("four-" + std::to_string(c.files) + ".pdf");
    const CliRun run = RunProgram(With({"print", "--four-up", "-o", pdf}, Controllers(c.files)));
    ASSERT_EQ(run.status, kExitDone) << run.err;
    EXPECT_EQ(PdfPageCount(pdf), c.pages) << c.files;
  }
}

TEST_F(PrintTest, ADataLoggerReportEndsAFourUpJobAndThePagesBeforeItStay) {
  std::vector<std::string> files = Controllers(8);
  files[4] = Logger("logger");
  const std::string pdf = dir_.File("stopped.pdf");
  CliRun run = RunProgram(With({"print", "--four-up", "-o", pdf}, files));
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err, "Printing 4 reports per page...: Thulex joint reports only!\n");
  EXPECT_EQ(PdfPageCount(pdf), 1);

  // On the first page nothing is left to keep: no file at all.
  const std::string none = dir_.File("none.pdf");
  run = RunProgram({"print", "--four-up", "-o", none, files[4], files[0]});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("Thulex joint reports only!"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Could not write " + none + ": no page was printed"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(PrintTest, AFileThatCannotBeOpenedIsSkippedAndSaidSo) {
  const std::string missing = dir_.File("missing.wdx");
  const std::string pdf = dir_.File("skipped.pdf");
  const CliRun run = RunProgram({"print", "-o", pdf, Controller("A"), missing, Controller("B")});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_TRUE(run.err.starts_with("Tovrane Kestrova: Cannot open the report file " + missing + ".")) << run.err;
  EXPECT_EQ(PdfPageCount(pdf), 2);
}

TEST_F(PrintTest, AnUnwritableFileFailsAndLeavesNothing) {
  const std::string report = Controller("A");
  std::filesystem::create_directory(dir_.File("taken.pdf"));
  for (const std::string& pdf : {dir_.File("missing/out.pdf"), dir_.File("taken.pdf")}) {
    const CliRun run = RunProgram({"print", "-o", pdf, report});
    EXPECT_EQ(run.status, kExitFailed) << pdf;
    EXPECT_NE(run.err.find("Could not write " + pdf), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("taken.pdf")));
}

TEST_F(PrintTest, UsageErrors) {
  const std::string report = Controller("A");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"print", "-o", dir_.File("x.pdf")}, "print takes one or more report files"},
      {{"print", report}, "print needs -o OUT.pdf or --printer NAME, not both"},
      {{"print", "-o", dir_.File("x.pdf"), "--printer", "p", report}, "print needs -o OUT.pdf or --printer NAME"},
      {{"print", "--many", "--four-up", "-o", dir_.File("x.pdf"), report}, "print takes --many or --four-up, not both"},
      {{"print", "-o", dir_.File("x.png"), report}, "-o takes a file name ending in .pdf"},
      {{"print", report, "-o"}, "-o takes a file name ending in .pdf"},
      {{"print", report, "--printer"}, "--printer takes a printer name"},
      {{"print", "--printing", "-o", dir_.File("x.pdf"), report}, "unknown option '--printing' for print"},
      {{"print", "--search-range", "7", "-o", dir_.File("x.pdf"), report}, "--search-range takes"},
      {{"render", "--four-up", "--display-list", report}, "unknown option '--four-up' for render"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunInProcess(c.args);
    EXPECT_EQ(run.status, kExitUsage) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.pdf")));
}

// --- A real printer queue --------------------------------------------------------

TEST_F(PrintTest, PrintsThroughAPrinterQueue) {
  const test::PrivateCups& cups = test::PrivateCups::ForThisProcess();
  ASSERT_TRUE(cups.Ready()) << cups.Error();
  const std::size_t before = cups.JobCount();
  const std::vector<std::string> env{cups.ServerEnvironment()};

  CliRun run =
      RunProgram(With({"print", "--printer", test::PrivateCups::kQueue}, {Logger("logger"), Controller("A")}), env);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  run = RunProgram(With({"print", "--four-up", "--printer", test::PrivateCups::kQueue}, Controllers(5)), env);
  ASSERT_EQ(run.status, kExitDone) << run.err;

  const std::vector<std::string> jobs = cups.WaitForJobs(2, test::seconds(30), before);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 2);
  EXPECT_EQ(PdfPageCount(jobs[1]), 2);

  run = RunProgram({"print", "--printer", "no-such-queue", Controller("B")}, env);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err, "Tovrane Kestrova: There is no printer named no-such-queue.\n");
  EXPECT_EQ(cups.WaitForJobs(3, test::milliseconds(500), before).size(), 2u);
}

}  // namespace
}  // namespace kestrova
