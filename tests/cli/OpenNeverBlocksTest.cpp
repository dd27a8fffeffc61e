// Names that are no regular file - a FIFO nobody writes into, a device -
// given to `extract` and `download --device`: each is refused at once with
// its reason and exit 1, where an open(2) once waited for ever. The
// program itself runs, so that a hang ends in a bounded wait, not in the
// suite's time-out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "extract/DownloadBuilder.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::CliRun;

class OpenNeverBlocks : public ::testing::Test {
 protected:
  // The extraction in-process makes the report folder the current
  // directory; it is put back before the folder goes (to the temporary
  // folder when an earlier test left it in one that is gone).
  void SetUp() override {
    std::error_code error;
    savedCwd_ = std::filesystem::current_path(error);
    if (error) savedCwd_ = std::filesystem::temp_directory_path();
    config_ = dir.File("config");
    std::filesystem::create_directories(config_);
  }
  void TearDown() override { std::filesystem::current_path(savedCwd_); }
  CliRun Run(const std::vector<std::string>& args) const {
    return test::RunCliProgram(args, {"XDG_CONFIG_HOME=" + config_, "HOME=" + config_, "LC_ALL=C"}, config_);
  }
  std::string Fifo(const std::string& name) {
    const std::string path = dir.File(name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  test::TempDir dir;

 private:
  std::filesystem::path savedCwd_;
  std::string config_;
};

TEST_F(OpenNeverBlocks, ExtractRefusesAFifoWithoutWriterAndADeviceWithTheReason) {
  const std::string reports = dir.File("reports");
  const struct {
    std::string source;
    std::string reason;
  } cases[] = {
      {Fifo("D105A1F3.045"), "It is a pipe that no program writes into."},
      {Fifo("data.qn"), "It is a pipe that no program writes into."},
      {"/dev/null", "It is not a regular file (a device or a socket)."},
      {"/dev/zero", "It is not a regular file (a device or a socket)."},
  };
  for (const auto& c : cases) {
    const CliRun run = Run({"extract", "--report-folder", reports, c.source});
    EXPECT_EQ(run.status, kExitFailed) << c.source;
    EXPECT_EQ(run.err, "Report Extraction: Could not open data file '" + c.source + "'. / " + c.reason + "\n");
    EXPECT_EQ(run.out, "") << c.source;
  }
  EXPECT_FALSE(std::filesystem::exists(reports + "/Quarn 2005-10-01  15=30=45"));
}

TEST_F(OpenNeverBlocks, ADataLoggerIndexThatIsAFifoIsRefusedToo) {
  dir.Write("Report.dat", {1, 2, 3});
  Fifo("Report.inx");
  const CliRun run = Run({"extract", "--report-folder", dir.File("reports"), dir.File("Report.dat")});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err, "Report Extraction: Could not open index file '" + dir.File("Report.inx") +
                         "'. / It is a pipe that no program writes into.\n");
}

TEST_F(OpenNeverBlocks, ExtractStillReadsAPipeThatAProgramWritesInto) {
  // A shell's <(cat data.qn): a pipe with the whole download written into
  // it, named by /dev/fd.
  QuarnDownload download;
  ControllerFields fields;
  fields.head.jointNumber = 5;
  const std::vector<std::uint8_t> record = RecordBuilder::Controller(fields);
  download.identifier = "Zvk KE";
  download.records = {JointDataOf(record)};
  const std::vector<std::uint8_t> bytes = BuildQuarnFile(download);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  MemoryProfile profile;
  const std::string reports = dir.File("reports");
  const CliRun run = test::RunCliInProcess(
      {"extract", "--report-folder", reports, "--folder", "Piped", "/dev/fd/" + std::to_string(ends[0])}, profile);
  ::close(ends[0]);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string path = reports + "/Piped/0001 Velkor (Praxon) job J-2026-0417 joint 5 by E-1182.wdx";
  EXPECT_EQ(run.out, path + "\n");
  // The same report as from the download in a regular file.
  const std::string regular = dir.Write("D105A1F3.045", bytes);
  const CliRun fromFile =
      test::RunCliInProcess({"extract", "--report-folder", reports, "--folder", "Regular", regular}, profile);
  ASSERT_EQ(fromFile.status, kExitDone) << fromFile.err;
  const std::string same = reports + "/Regular/0001 Velkor (Praxon) job J-2026-0417 joint 5 by E-1182.wdx";
  EXPECT_EQ(fromFile.out, same + "\n");
  EXPECT_EQ(test::ReadFileBytes(path), test::ReadFileBytes(same));
  EXPECT_FALSE(test::ReadFileBytes(path).empty());
}

TEST_F(OpenNeverBlocks, DownloadRefusesWhatIsNoSerialDeviceBeforeTouchingIt) {
  const std::string fifo = Fifo("line");
  const std::string file = dir.Write("plain", {1, 2, 3});
  const struct {
    std::string device;
    std::string reason;
  } cases[] = {
      {fifo, fifo + " is a pipe, not a serial device"},
      {file, file + " is a regular file, not a serial device"},
      {dir.path(), dir.path() + " is a folder, not a serial device"},
      {"/dev/null", "/dev/null is not a serial device (Inappropriate ioctl for device)"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run({"download", "--equipment", "quarn", "--device", c.device, "--timeout", "60",
                            "--report-folder", dir.File("reports")});
    EXPECT_EQ(run.status, kExitFailed) << c.device;
    EXPECT_NE(run.err.find("Could not open " + c.device + ".  (Error Code: -801) / " + c.reason + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "") << c.device;
  }
  EXPECT_EQ(test::ReadFileBytes(file), (std::vector<std::uint8_t>{1, 2, 3}));  // nothing written into it
}

}  // namespace
}  // namespace kestrova
