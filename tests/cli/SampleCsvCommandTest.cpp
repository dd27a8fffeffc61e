// kestrova-cli csv --samples: a data-logger report's sample series as a
// CSV file, worked by hand on a short series of each family.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

class SampleCsvCommand : public ::testing::Test {
 protected:
  std::string Reports() const { return dir.File("reports"); }
  std::string CsvFolder() const { return Reports() + "/CSV/"; }
  test::CliRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"csv", "--samples", "--report-folder", Reports()});
    return test::RunCliInProcess(args, profile);
  }
  test::TempDir dir;
  MemoryProfile profile;
};

// In a fixed record the first element's time word carries the plots'
// scale; the series starts at time 0 there.
std::vector<SamplePoint> FixedSeries() {
  return {{500, 0}, {10, 150}, {25, -3}};
}

TEST_F(SampleCsvCommand, EachFamilysSeriesInPsiAndBar) {
  FixedLoggerFields ke;
  ke.samples = FixedSeries();
  FixedLoggerFields yf;
  yf.identifier = std::string(kIdQbxYf);
  yf.head.jointNumber = 4;
  yf.head.jobNumber = "J/7";  // "/" may not reach the file system
  yf.samples = FixedSeries();
  PackedLoggerFields wn;  // recorded in bar: a step is a tenth of a bar, 1.45 psi
  wn.samples = {{0, 100}, {15, 200}, {30, -50}};

  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string csvName;
    std::string psi;
    std::string bar;
  };
  const std::vector<Case> cases = {
      {"ke.wdx", RecordBuilder::FixedLogger(ke), "Job J-2026-0417 Joint 17 06-14-26  09-41-07 samples.csv",
       "Time (s),Pressure (psi)\r\n0.0,0\r\n1.0,150\r\n2.5,-3\r\n",
       // 150 / 14.5 = 10.34, -3 / 14.5 = -0.21
       "Time (s),Pressure (bar)\r\n0.0,0.0\r\n1.0,10.3\r\n2.5,-0.2\r\n"},
      {"yf.wdx", RecordBuilder::FixedLogger(yf), "Job J-7 Joint 4 06-14-26  09-41-07 samples.csv",
       "Time (s),Pressure (psi)\r\n0.0,0\r\n1.0,150\r\n2.5,-3\r\n",
       "Time (s),Pressure (bar)\r\n0.0,0.0\r\n1.0,10.3\r\n2.5,-0.2\r\n"},
      // 100, 200 and -50 tenths of a bar: 145, 290 and 72 psi (the
      // recording's magnitude, cut to whole psi); 10.0, 20.0 and 4.97 bar.
      {"wn.wdx", RecordBuilder::PackedLogger(wn), "Job J-2026-0519 Joint 23 06-14-26  09-41-07 samples.csv",
       "Time (s),Pressure (psi)\r\n0.0,145\r\n1.5,290\r\n3.0,72\r\n",
       "Time (s),Pressure (bar)\r\n0.0,10.0\r\n1.5,20.0\r\n3.0,5.0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = dir.Write(c.name, c.bytes);
    const std::string expectedPath = CsvFolder() + c.csvName;
    for (const auto& [unit, expected] : {std::pair{"psi", c.psi}, std::pair{"bar", c.bar}}) {
      const test::CliRun run = Run({"--unit", unit, report});
      ASSERT_EQ(run.status, kExitDone) << run.err;
      EXPECT_EQ(run.out, expectedPath + "\n");
      EXPECT_EQ(test::ReadText(expectedPath), expected) << unit;
    }
  }
  // The unit of the run was not stored.
  EXPECT_EQ(profile.GetProfileInt("Settings", "Pressure Unit", -1), -1);
}

TEST_F(SampleCsvCommand, KgCm2AndTheDayFirstDateOfTheFileName) {
  FixedLoggerFields ke;
  ke.samples = FixedSeries();
  const std::string report = dir.Write("ke.wdx", RecordBuilder::FixedLogger(ke));
  const test::CliRun run = Run({"--unit", "kgcm2", "--date", "dmy", report});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string path = CsvFolder() + "Job J-2026-0417 Joint 17 14-06-26  09-41-07 samples.csv";
  EXPECT_EQ(run.out, path + "\n");
  // 150 / 14.2 = 10.56, -3 / 14.2 = -0.21
  EXPECT_EQ(test::ReadText(path), "Time (s),Pressure (kg/cm\u00b2)\r\n0.0,0.0\r\n1.0,10.6\r\n2.5,-0.2\r\n");
}

TEST_F(SampleCsvCommand, ControllerReportIsRefusedAndTheOthersAreStillWritten) {
  FixedLoggerFields ke;
  ke.samples = FixedSeries();
  const std::string controller = dir.Write("controller.wdx", RecordBuilder::Controller({}));
  const std::string logger = dir.Write("ke.wdx", RecordBuilder::FixedLogger(ke));
  const std::string missing = dir.File("gone.wdx");
  const test::CliRun run = Run({controller, missing, logger});
  EXPECT_EQ(run.status, kExitFailed);
  const std::string path = CsvFolder() + "Job J-2026-0417 Joint 17 06-14-26  09-41-07 samples.csv";
  EXPECT_EQ(run.out, path + "\n");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(run.err.find("Sample Series CSV: Only data-logger reports have a sample series"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(controller), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("gone.wdx"), std::string::npos) << run.err;
  // Nothing was written for the controller.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(CsvFolder())) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace kestrova
