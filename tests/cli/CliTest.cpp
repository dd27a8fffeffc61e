// kestrova-cli's commands driven in-process, with the user's settings in
// memory: the contract that scripts rely on (outputs, exit status, settings
// left untouched).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "extract/DownloadBuilder.h"
#include "platform/MemoryProfile.h"
#include "platform/TextEncoding.h"
#include "report/CKestrovaDoc.h"
#include "report/PressureUnits.h"
#include "report/RecordBuilder.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::CliRun;

CliRun RunCommand(const std::vector<std::string>& args, Profile& profile) {
  return test::RunCliInProcess(args, profile);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class CliTest : public ::testing::Test {
 protected:
  std::string WriteController(const ControllerFields& fields = {}) {
    return dir.Write("report.wdx", RecordBuilder::Controller(fields));
  }
  test::TempDir dir;
  MemoryProfile profile;
};

TEST_F(CliTest, LinesPrintsEveryLineInUtf8WithBlanksAndColumnBreaks) {
  FixedLoggerFields fields;  // "QBX KE": blank lines and a column break
  const std::string file = dir.Write("logger.wdx", RecordBuilder::FixedLogger(fields));
  const CliRun run = RunCommand({"lines", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const auto lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[6], " 7. Piston Area  : 4.71 in\u00b2");
  EXPECT_EQ(lines[9], " ");
  EXPECT_EQ(lines[15], "^");
  EXPECT_EQ(lines[24], "25. Heater Temperature: 425\u00b0F");
  EXPECT_TRUE(run.out.ends_with("\n"));
}

TEST_F(CliTest, Cp1252PrintsTheReportsOwnBytes) {
  FixedLoggerFields fields;
  const std::string file = dir.Write("logger.wdx", RecordBuilder::FixedLogger(fields));
  const CliRun run = RunCommand({"lines", "--cp1252", file}, profile);
  ASSERT_EQ(run.status, kExitDone);
  EXPECT_NE(run.out.find("25. Heater Temperature: 425\xB0"
                         "F\n"),
            std::string::npos);
  EXPECT_EQ(run.out.find("\u00b0"), std::string::npos);
}

TEST_F(CliTest, OptionsOverrideTheStoredSettingsForThisRunOnly) {
  profile.Seed(kSettingsSection, kKeyPressureUnit, "0");
  const std::string file = WriteController();
  const CliRun run = RunCommand({"lines", "--unit", "bar", "--date", "dmy", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const auto lines = SplitLines(run.out);
  // 14 June 2026, day first; 320 and 324 psi are 22.07 and 22.34 bar.
  EXPECT_EQ(lines[0], " 1. Date and Time: 14/06/26  09:41:07");
  EXPECT_EQ(lines[16], "17. Heat Pressure:   22.1    22.3 bar");
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_EQ(profile.GetProfileInt(kSettingsSection, kKeyPressureUnit, -1), 0);
}

TEST_F(CliTest, StoredSettingsAreTheDefaults) {
  profile.Seed(kSettingsSection, kKeyPressureUnit, "2");
  profile.Seed(kSettingsSection, kKeyDateFormat, "1");
  const CliRun run = RunCommand({"lines", WriteController()}, profile);
  ASSERT_EQ(run.status, kExitDone);
  const auto lines = SplitLines(run.out);
  EXPECT_EQ(lines[0], " 1. Date and Time: 14/06/26  09:41:07");
  // 427 °F is (2135 - 160) / 9 = 219 °C; 28 psi is 1.97 kg/cm².
  EXPECT_EQ(lines[14], "15. Heater Temp. :    218     219\u00b0C");
  EXPECT_EQ(lines[24], "25. Drag Pressure:            2.0 Kg/cm\u00b2");
}

// Each row of the unit table is a --unit word: the word gives the very
// lines the stored setting gives, with the row's own label on the pressure
// lines, and the usage names it.
TEST_F(CliTest, EveryPressureUnitIsAUnitWord) {
  const std::string file = WriteController();
  for (const PressureUnitInfo& unit : kPressureUnits) {
    MemoryProfile stored;
    stored.Seed(kSettingsSection, kKeyPressureUnit, std::to_string(unit.setting));
    const CliRun bySetting = RunCommand({"lines", file}, stored);
    const CliRun byWord = RunCommand({"lines", "--unit", unit.cliWord, file}, profile);
    ASSERT_EQ(byWord.status, kExitDone) << unit.cliWord << ": " << byWord.err;
    EXPECT_EQ(byWord.out, bySetting.out) << unit.cliWord;
    const auto lines = SplitLines(byWord.out);
    ASSERT_GT(lines.size(), 16u);
    EXPECT_TRUE(lines[16].starts_with("17. Heat Pressure:")) << lines[16];
    EXPECT_TRUE(lines[16].ends_with(std::string(" ") + Cp1252ToUtf8(unit.label))) << lines[16];

    const std::string help = RunCommand({"--help"}, profile).out;
    const std::size_t list = help.find("[--unit ");
    ASSERT_NE(list, std::string::npos);
    const std::string words = "|" + help.substr(list + 8, help.find(']', list) - list - 8) + "|";
    EXPECT_NE(words.find(std::string("|") + unit.cliWord + "|"), std::string::npos) << words;
    const CliRun bad = RunCommand({"lines", "--unit", "atm", file}, profile);
    EXPECT_NE(bad.err.find(unit.cliWord), std::string::npos) << bad.err;
  }
  // The three units of old, in the order the usage has always named them.
  EXPECT_NE(RunCommand({"--help"}, profile).out.find("[--unit psi|bar|kgcm2]"), std::string::npos);
}

TEST_F(CliTest, InfoDescribesTheReportAsJson) {
  FixedLoggerFields fields;
  // Time word 400 of the first element is the plot scale; the pressure
  // touches zero at 12.0 s and rises again at 13.0 s: ten seconds later
  // would be 23.0 s, past the last sample, so the front end ends at 16.0 s.
  fields.samples = {{400, 0}, {10, 50}, {20, 80}, {30, 90}, {40, 60},  {50, 30},  {60, 10},  {70, 5},  {80, 3},
                    {90, 1},  {100, 1}, {110, 1}, {120, 0}, {130, 40}, {140, 90}, {150, 95}, {160, 96}};
  const std::string file = dir.Write("logger.wdx", RecordBuilder::FixedLogger(fields));
  const CliRun run = RunCommand({"info", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string expectedHead = "{\"file\":\"" + file +
                                   "\",\"identifier\":\"QBX KE\",\"family\":\"logger-fixed\","
                                   "\"record_length\":341,\"sample_count\":17,\"max_pressure\":400,"
                                   "\"front_end_end\":160,\"last_front_end_end\":160,\"lines\":[";
  EXPECT_EQ(run.out.substr(0, expectedHead.size()), expectedHead);
  EXPECT_NE(run.out.find("\" 1. Date and Time: 06/14/26  09:41:07\","), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("\"25. Heater Temperature: 425\u00b0F\"]}\n"));
}

TEST_F(CliTest, InfoNamesTheFamilyOfEveryIdentifier) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string family;
  };
  ControllerFields uz;
  uz.identifier = "Zvk UZ";
  FixedLoggerFields unknown;
  unknown.identifier = "ABC XY";
  const std::vector<Case> cases = {
      {RecordBuilder::Controller({}), "controller"},         {RecordBuilder::Controller(uz), "controller"},
      {RecordBuilder::PackedLogger({}), "logger-packed"},    {RecordBuilder::FixedLogger({}), "logger-fixed"},
      {RecordBuilder::FixedLogger(unknown), "logger-fixed"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCommand({"info", dir.Write("r.wdx", c.bytes)}, profile);
    EXPECT_NE(run.out.find("\"family\":\"" + c.family + "\""), std::string::npos) << run.out;
  }
}

TEST_F(CliTest, SearchRangeNarrowsTheFrontEndSearch) {
  FixedLoggerFields fields;
  fields.samples = {{400, 0}, {10, 50}, {20, 0},  {30, 50}, {40, 60}, {50, 0},
                    {60, 40}, {70, 50}, {80, 50}, {90, 50}, {100, 50}};
  const std::string file = dir.Write("logger.wdx", RecordBuilder::FixedLogger(fields));
  // At 100 % the last crossing (c = 6, 6.0 s) is found: 6.0 s + 10 s, capped at 10.0 s.
  EXPECT_NE(RunCommand({"info", file}, profile).out.find("\"front_end_end\":100,"), std::string::npos);
  // At 50 % only samples before 5.0 s count: c = 5 (back to 0 at 5.0 s) is
  // not before it, c = 4 touches no zero, c = 3 at 3.0 s rises from 0:
  // 3.0 s + 10 s, capped at 10.0 s again.
  EXPECT_NE(RunCommand({"info", "--search-range", "50", file}, profile).out.find("\"front_end_end\":100,"),
            std::string::npos);
  // At 25 % (before 2.5 s) only c = 2 and 1 remain, and those never count.
  EXPECT_NE(RunCommand({"info", "--search-range", "25", file}, profile).out.find("\"front_end_end\":0,"),
            std::string::npos);
}

TEST_F(CliTest, SamplesWritesOneReportOfEveryFamily) {
  const std::string folder = dir.File("samples");
  const CliRun run = RunCommand({"samples", folder}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  auto paths = SplitLines(run.out);
  // The seven reports come first, then the six downloads to extract.
  ASSERT_EQ(paths.size(), 13u);
  EXPECT_EQ(paths[7], folder + "/downloads/quarn-qbx-ke/data.qn");
  EXPECT_EQ(paths[12], folder + "/downloads/quarn-old/D105A1F3.045");
  paths.resize(7);
  std::vector<std::string> identifiers;
  for (const std::string& path : paths) {
    const auto bytes = test::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 100u) << path;
    identifiers.emplace_back(bytes.begin(), bytes.begin() + 6);
  }
  EXPECT_EQ(identifiers,
            (std::vector<std::string>{"Zvk KE", "Zvk KE", "Zvk UZ", "QBX WN", "QBX WN", "QBX YF", "QBX KE"}));
}

// Every sample in every unit and date order: each numbered line carries its
// own position, and every value is in the unit asked for.
TEST_F(CliTest, EverySampleInEveryUnitKeepsNumberingAndUnits) {
  const std::string folder = dir.File("samples");
  auto paths = SplitLines(RunCommand({"samples", folder}, profile).out);
  ASSERT_EQ(paths.size(), 13u);
  paths.resize(7);  // the reports; downloads follow
  struct Unit {
    std::string option, pressure, temperature, wrongPressure, wrongTemperature;
  };
  const std::vector<Unit> units = {{"psi", " psi", "\u00b0F", " bar", "\u00b0C"},
                                   {"bar", " bar", "\u00b0C", " psi", "\u00b0F"},
                                   {"kgcm2", " Kg/cm\u00b2", "\u00b0C", " psi", "\u00b0F"}};
  for (const std::string& path : paths) {
    for (const Unit& unit : units) {
      for (const std::string date : {"mdy", "dmy"}) {
        const CliRun run = RunCommand({"lines", "--unit", unit.option, "--date", date, path}, profile);
        ASSERT_EQ(run.status, kExitDone) << path;
        EXPECT_TRUE(run.err.empty()) << run.err;
        const auto lines = SplitLines(run.out);
        bool sawPressure = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const std::string& line = lines[i];
          if (line.size() >= 4 && line[2] == '.' && line[3] == ' ' &&
              std::isdigit(static_cast<unsigned char>(line[1]))) {
            EXPECT_EQ(std::stoi(line.substr(0, 2)), static_cast<int>(i + 1)) << path << ": " << line;
          }
          EXPECT_EQ(line.find(unit.wrongPressure), std::string::npos) << path << ": " << line;
          EXPECT_EQ(line.find(unit.wrongTemperature), std::string::npos) << path << ": " << line;
          sawPressure = sawPressure || line.find(unit.pressure) != std::string::npos;
        }
        EXPECT_TRUE(sawPressure) << path << " in " << unit.option;
        const std::string first = date == "mdy" ? "06/14/26" : "14/06/26";
        EXPECT_NE(run.out.find("Date and Time: " + first), std::string::npos) << path;
      }
    }
  }
}

TEST_F(CliTest, FailuresAndBadUsageHaveTheirExitStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  const std::string missing = dir.File("missing.wdx");
  const std::string present = dir.Write("present.bin", {1, 2, 3});
  const std::vector<Case> cases = {
      {{}, kExitUsage, "kestrova-cli: no command given"},
      {{"frobnicate"}, kExitUsage, "kestrova-cli: unknown command 'frobnicate'"},
      {{"lines"}, kExitUsage, "kestrova-cli: lines takes one report file"},
      {{"lines", "a.wdx", "b.wdx"}, kExitUsage, "kestrova-cli: lines takes one report file"},
      {{"lines", "--unit", "atm", "a.wdx"}, kExitUsage, "kestrova-cli: --unit takes psi, bar or kgcm2"},
      {{"lines", "--date", "ymd", "a.wdx"}, kExitUsage, "kestrova-cli: --date takes mdy or dmy"},
      {{"info", "--unit", "bar", "a.wdx"}, kExitUsage, "kestrova-cli: unknown option '--unit' for info"},
      {{"info", "--search-range", "42", "a.wdx"}, kExitUsage, "kestrova-cli: --search-range takes"},
      {{"info", "--search-range", "0", "a.wdx"}, kExitUsage, "kestrova-cli: --search-range takes"},
      {{"zmodem"}, kExitUsage, "kestrova-cli: zmodem takes receive or send"},
      {{"zmodem", "fetch"}, kExitUsage, "kestrova-cli: zmodem takes receive or send"},
      {{"zmodem", "send", "a.bin"}, kExitUsage, "kestrova-cli: zmodem send needs --device PATH"},
      {{"zmodem", "send", "--device", "/dev/null"}, kExitUsage, "kestrova-cli: zmodem send takes one or more files"},
      {{"zmodem", "send", "--device", "/dev/null", "--dir", "x", "a.bin"},
       kExitUsage,
       "kestrova-cli: unknown option '--dir' for zmodem send"},
      {{"zmodem", "send", "--device", "/dev/null", missing},
       kExitFailed,
       "Tovrane Kestrova: Cannot send " + missing + ": it is not a readable file."},
      {{"zmodem", "send", "--device", "/dev/kestrova-none", present},
       kExitFailed,
       "Tovrane Kestrova: Could not open /dev/kestrova-none.  (Error Code: -828) / No such file or directory"},
      {{"zmodem", "receive"}, kExitUsage, "kestrova-cli: zmodem receive needs --device PATH"},
      {{"zmodem", "receive", "--device", "/dev/null", "x"}, kExitUsage, "kestrova-cli: zmodem receive takes no files"},
      {{"zmodem", "receive", "--device", "/dev/kestrova-none"},
       kExitFailed,
       "Tovrane Kestrova: Could not open /dev/kestrova-none.  (Error Code: -828) / No such file or directory"},
      {{"download"}, kExitUsage, "kestrova-cli: download needs --equipment quarn|quillet"},
      {{"download", "--equipment", "modem"}, kExitUsage, "kestrova-cli: --equipment takes quarn or quillet"},
      {{"download", "--equipment", "quarn", "--port", "5"}, kExitUsage, "kestrova-cli: --port takes 1, 2, 3 or 4"},
      {{"download", "--equipment", "quarn", "--port", "1", "--device", "/dev/null"},
       kExitUsage,
       "kestrova-cli: download takes --port or --device, not both"},
      {{"download", "--equipment", "quillet", "--timeout", "0"},
       kExitUsage,
       "kestrova-cli: --timeout takes a number of seconds"},
      {{"download", "--equipment", "quarn", "--folder", "a/b"}, kExitUsage, "Folder Name: "},
      {{"download", "--equipment", "quarn", "--verify-blocks", "x"},
       kExitUsage,
       "kestrova-cli: download takes no files"},
      {{"zmodem", "receive", "--device", "/dev/null", "--verify-blocks"},
       kExitUsage,
       "kestrova-cli: unknown option '--verify-blocks' for zmodem receive"},
      {{"download", "--equipment", "quarn", "--device", "/dev/kestrova-none"},
       kExitFailed,
       "Setting up /dev/kestrova-none...\nCould not open /dev/kestrova-none.  (Error Code: -828)\nERROR: Could not "
       "open /dev/kestrova-none.  (Error Code: -828) / No such file or directory"},
      {{"lines", missing}, kExitFailed, "Tovrane Kestrova: Cannot open the report file " + missing + ". / "},
      {{"samples", "/proc/no/such/folder"}, kExitFailed, "Tovrane Kestrova: Could not write the samples into"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCommand(c.args, profile);
    EXPECT_EQ(run.status, c.status) << c.errStart;
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST_F(CliTest, AFifoOrADeviceNamedAsAReportIsRefusedAtOnceWhileAPipeWithAWriterIsRead) {
  // A FIFO that nobody writes into once held the open for ever.
  const std::string fifo = dir.File("x.wdx");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* command : {"lines", "info", "csv"}) {
    const CliRun run = RunCommand({command, fifo}, profile);
    EXPECT_EQ(run.status, kExitFailed) << command;
    EXPECT_EQ(run.err, "Tovrane Kestrova: Cannot open the report file " + fifo +
                           ". / It is a pipe that no program writes into.\n")
        << command;
  }
  const CliRun device = RunCommand({"lines", "/dev/null"}, profile);
  EXPECT_EQ(device.status, kExitFailed);
  EXPECT_EQ(device.err,
            "Tovrane Kestrova: Cannot open the report file /dev/null. / It is not a regular file (a device or a "
            "socket).\n");

  // A shell's <(cat r.wdx): a pipe with the report written into it.
  const std::vector<std::uint8_t> report = RecordBuilder::Controller({});
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], report.data(), report.size()), static_cast<ssize_t>(report.size()));
  ::close(ends[1]);
  const CliRun piped = RunCommand({"lines", "/dev/fd/" + std::to_string(ends[0])}, profile);
  ::close(ends[0]);
  EXPECT_EQ(piped.status, kExitDone) << piped.err;
  EXPECT_EQ(SplitLines(piped.out), SplitLines(RunCommand({"lines", WriteController()}, profile).out));
}

TEST_F(CliTest, ExtractWritesEveryRecordAndPrintsItsPath) {
  QuarnDownload download;
  ControllerFields first;
  first.head.jobNumber = "A/B:C";
  first.head.jointNumber = 5;
  ControllerFields second;
  second.head.jointNumber = 6;
  download.identifier = "Zvk KE";
  download.records = {JointDataOf(RecordBuilder::Controller(first)), JointDataOf(RecordBuilder::Controller(second))};
  const std::string file = dir.Write("D105A1F3.045", BuildQuarnFile(download));
  const std::string reports = dir.File("reports");

  // Silent without --folder: the name comes from the old file name, no summary.
  CliRun run = RunCommand({"extract", "--report-folder", reports, file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string folder = reports + "/Quarn 2005-10-01  15=30=45/";
  EXPECT_EQ(run.out, folder + "0001 Velkor (Praxon) job A-B=C joint 5 by E-1182.wdx\n" + folder +
                         "0002 Velkor (Praxon) job J-2026-0417 joint 6 by E-1182.wdx\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_EQ(profile.WriteCount(), 0);  // --report-folder is for this run only

  // With --folder the name answers the dialog and the summary follows.
  run = RunCommand({"extract", "--report-folder", reports, "--folder", "Site 3", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_NE(run.err.find("Tovrane Kestrova: 2 reports extracted in folder " + reports + "/Site 3/\n"),
            std::string::npos)
      << run.err;
}

// Relative names of several files are all found, the ones after the first
// included, however the report folder is made sure of in between.
TEST_F(CliTest, RelativePathsStayValidAcrossSeveralFiles) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  QuarnDownload download;
  download.records = {JointDataOf(RecordBuilder::FixedLogger({}))};
  std::filesystem::create_directories(dir.File("in/a"));
  std::filesystem::create_directories(dir.File("in/b"));
  dir.Write("in/a/data.qn", BuildQuarnFile(download));
  dir.Write("in/b/data.qn", BuildQuarnFile(download));
  CliRun run = RunCommand(
      {"extract", "--report-folder", dir.File("reports"), "--folder", "F", "in/a/data.qn", "in/b/data.qn"}, profile);
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(SplitLines(run.out).size(), 2u);

  std::filesystem::current_path(dir.path());
  dir.Write("one.wdx", RecordBuilder::Controller({}));
  ControllerFields other;
  other.head.jointNumber = 18;
  dir.Write("two.wdx", RecordBuilder::Controller(other));
  run = RunCommand({"csv", "--report-folder", dir.File("reports"), "one.wdx", "two.wdx"}, profile);
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(SplitLines(run.out).size(), 2u);
  std::filesystem::current_path(cwd);
}

TEST_F(CliTest, ExtractRefusesAFolderNameTheDialogWouldRefuse) {
  for (const std::string name : {"Site 3/North", "", "..", "a:b"}) {
    const CliRun run = RunCommand({"extract", "--folder", name, dir.File("data.qn")}, profile);
    EXPECT_EQ(run.status, kExitUsage) << name;
    EXPECT_EQ(run.err, "Folder Name: Invalid folder name.  Please re-enter\n") << name;
  }
}

TEST_F(CliTest, CsvConvertsControllerReportsAndStopsAtALoggerReport) {
  ControllerFields uz;
  uz.identifier = "Zvk UZ";
  const std::string a = dir.Write("a.wdx", RecordBuilder::Controller({}));
  const std::string b = dir.Write("b.wdx", RecordBuilder::Controller(uz));
  const std::string logger = dir.Write("c.wdx", RecordBuilder::FixedLogger({}));
  const std::string reports = dir.File("reports");

  CliRun run = RunCommand({"csv", "--report-folder", reports, "--date", "dmy", a}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string csv = reports + "/CSV/Job J-2026-0417 Joint 17 14-06-26  09-41-07.csv";
  EXPECT_EQ(run.out, csv + "\n");
  EXPECT_EQ(run.err, "WDX to CSV Conversion: Converted files were placed in " + reports + "/CSV/\n");
  const auto bytes = test::ReadFileBytes(csv);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_TRUE(text.starts_with("Date and Time,Joint Number,Job Number,")) << text;
  EXPECT_NE(text.find("\r\n14/06/26  09:41:07,17,J-2026-0417,"), std::string::npos) << text;

  run = RunCommand({"csv", "--report-folder", reports, a, b, logger, a}, profile);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(SplitLines(run.out).size(), 2u);
  EXPECT_EQ(run.err, "Convert WDX to CSV...: Praxon and Thulex joint reports only!\n");
}

TEST_F(CliTest, HelpAndVersion) {
  const CliRun help = RunCommand({"--help"}, profile);
  EXPECT_EQ(help.status, kExitDone);
  EXPECT_NE(help.out.find("kestrova-cli lines"), std::string::npos);
  const CliRun version = RunCommand({"--version"}, profile);
  EXPECT_EQ(version.status, kExitDone);
  EXPECT_TRUE(version.out.starts_with("kestrova-cli ")) << version.out;
}

TEST_F(CliTest, MessagesOfTheReportGoToStderrAsCaptionAndText) {
  auto bytes = RecordBuilder::PackedLogger({});
  bytes.resize(104);  // the date is cut short: the reader says so for every field
  const CliRun run = RunCommand({"lines", dir.Write("cut.wdx", bytes)}, profile);
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_TRUE(run.err.starts_with("Unable to read data in memory: Attempted to read pass end-of-data.\n")) << run.err;
  EXPECT_EQ(SplitLines(run.out).size(), 26u);
}

}  // namespace
}  // namespace kestrova
