// kestrova-cli joints: the register on the command line, over a small
// folder of reports built field by field. Every run names its register
// (--database, or a data folder of the test's own): the user's real
// register is never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "cli/CsvRead.h"
#include "cli/JointsCommand.h"
#include "extract/DownloadBuilder.h"
#include "platform/MemoryProfile.h"
#include "register/OpenJointStore.h"
#include "report/RecordBuilder.h"
#include "support/PrivatePostgres.h"
#include "support/ProgramRun.h"
#include "support/PtyPair.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

// Every command of this test program that falls back on the default
// register (extract, download) finds it in a folder of its own.
class PrivateDataHome : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<test::TempDir>();
    env_ = std::make_unique<test::ScopedEnv>("XDG_DATA_HOME", dir_->path());
  }
  void TearDown() override {
    test::PrivatePostgres::StopForThisProcess();  // if a test started it
    env_.reset();
    dir_.reset();
  }

 private:
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<test::ScopedEnv> env_;
};
[[maybe_unused]] const auto* const kDataHome = ::testing::AddGlobalTestEnvironment(new PrivateDataHome);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The cells of a table line, cut where the header's names begin; each
// cell must begin exactly there (after blanks), so the columns are aligned.
std::vector<std::string> Cells(const std::string& header, const std::string& line) {
  static const std::vector<std::string> kNames = {"Date and Time", "Job",    "Joint",  "Operator", "Machine", "Pipe",
                                                  "Status",        "Family", "Folder", "Files",    "Check"};
  std::vector<std::size_t> starts;
  for (const std::string& name : kNames) starts.push_back(header.find(name, starts.empty() ? 0 : starts.back()));
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] == std::string::npos) return {"<header without " + kNames[i] + ">"};
    if (starts[i] > line.size()) {
      cells.emplace_back();
      continue;
    }
    if (starts[i] > 0 && line[starts[i] - 1] != ' ') return {"<misaligned: " + line + ">"};
    std::string cell = line.substr(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos);
    while (cell.ends_with(' ')) cell.pop_back();
    cells.push_back(cell);
  }
  return cells;
}

using Row = std::vector<std::string>;

class JointsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Reports() + "/Day 1");
    std::filesystem::create_directories(Reports() + "/Day 2");

    ControllerFields a;  // the defaults: 2026-06-14 09:41:07, joint 17, Complete
    aBytes = RecordBuilder::Controller(a);
    dir.Write("reports/Day 1/a.wdx", aBytes);
    dir.Write("reports/Day 2/a again.wdx", aBytes);  // the same joint downloaded twice

    ControllerFields b;
    b.head.month = 6;
    b.head.day = 15;
    b.head.hour = 8;
    b.head.minute = 0;
    b.head.second = 0;
    b.head.jointNumber = 18;
    b.head.jobNumber = kOddJob;
    b.head.employee = "E-7";
    b.status = 3;  // Fail(Pressure)
    dir.Write("reports/Day 1/b.wdx", RecordBuilder::Controller(b));

    FixedLoggerFields c;
    c.head.hour = 7;
    c.head.minute = 0;
    c.head.second = 0;
    c.head.jointNumber = 5;
    c.samples = {{500, 0}, {10, 150}, {25, 100}};
    dir.Write("reports/Day 1/c.wdx", RecordBuilder::FixedLogger(c));

    PackedLoggerFields d;  // joint 23, 12" SDR 11
    d.hour = 10;
    d.minute = 0;
    d.second = 0;
    d.samples = {{0, 100}, {15, 200}};
    dir.Write("reports/Day 2/d.wdx", RecordBuilder::PackedLogger(d));

    dir.Write("reports/Day 2/junk.wdx", {'h', 'e', 'l', 'l', 'o'});
  }

  std::string Reports() const { return dir.File("reports"); }
  std::string Register() const { return dir.File("joints.sqlite"); }
  test::CliRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), "joints");
    args.insert(args.end(), {"--database", Register()});
    return test::RunCliInProcess(args, profile);
  }
  void Scan() {
    const test::CliRun run = Run({"scan", Reports()});
    ASSERT_EQ(run.status, kExitDone) << run.err;
  }
  // The table's rows (cells) between its header and its count line.
  std::vector<Row> TableRows(const std::string& out, std::string* counts = nullptr) {
    const auto lines = Lines(out);
    if (lines.size() < 2) return {{"<no table: " + out + ">"}};
    std::vector<Row> rows;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) rows.push_back(Cells(lines[0], lines[i]));
    if (counts != nullptr) *counts = lines.back();
    return rows;
  }

  static constexpr const char* kOddJob = "50% \"off\"; x";
  std::vector<std::uint8_t> aBytes;
  test::TempDir dir;
  MemoryProfile profile;
};

TEST_F(JointsCommand, ScanTwiceThenTheSecondReadsNothing) {
  test::CliRun run = Run({"scan", Reports()});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  // Not a terminal: no progress, only the closing line.
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.starts_with("Scanned 6 files: ")) << run.err;
  EXPECT_NE(run.err.find(" 0 unchanged, 0 removed, 1 unreadable\n"), std::string::npos) << run.err;

  run = Run({"scan", Reports()});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(run.err.starts_with("Scanned 6 files: 0 new or changed, 6 unchanged, 0 removed, ")) << run.err;
}

TEST_F(JointsCommand, ScanOnATerminalShowsItsProgressOnOneLine) {
  const test::PtyPair tty;
  int status = -1;
  {
    test::Program program({KESTROVA_CLI_PATH, "joints", "scan", Reports(), "--database", Register()},
                          dir.File("stdout.txt"), tty.SlavePath(), {"HOME=" + dir.path(), "LC_ALL=C"},
                          test::Environment::kExactly);
    status = program.Wait(test::seconds(60));
  }
  ASSERT_EQ(status, 0);
  std::string shown;
  for (;;) {
    const std::vector<std::uint8_t> bytes = tty.Receive(4096, 300);
    if (bytes.empty()) break;
    shown.append(bytes.begin(), bytes.end());
  }
  // A terminal may turn each line feed into CR LF.
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.erase(at, 1);
  EXPECT_TRUE(shown.starts_with("\rScanning: ")) << shown;
  EXPECT_NE(shown.find("\rScanning: 6 of 6 files\nScanned 6 files: "), std::string::npos) << shown;
}

TEST_F(JointsCommand, TableListsEveryJointByDateWithTheCountsLast) {
  Scan();
  const test::CliRun run = Run({});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::string counts;
  const std::vector<Row> rows = TableRows(run.out, &counts);
  ASSERT_EQ(rows.size(), 4u) << run.out;
  const std::string day1 = Reports() + "/Day 1";
  const std::string day2 = Reports() + "/Day 2";
  // Date and Time, Job, Joint, Operator, Machine, Pipe, Status, Family, Folder, Files
  const std::vector<Row> expected = {
      {"2026-06-14 07:00:00", "J-2026-0417", "5", "E-1182", "FM-0412", "8\"  DR 11", "", "logger-fixed", day1, "1"},
      {"2026-06-14 09:41:07", "J-2026-0417", "17", "E-1182", "FM-0412", "8\"  DR 11", "Complete", "controller", day1,
       "2"},
      {"2026-06-14 10:00:00", "J-2026-0519", "23", "E-2271", "FM-0630", "12\"  SDR 11", "", "logger-packed", day2, "1"},
      {"2026-06-15 08:00:00", kOddJob, "18", "E-7", "FM-0412", "8\"  DR 11", "Fail(Pressure)", "controller", day1, "1"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The folder column shows the download folder; a store may name it by
    // its path or by its last name.
    Row got = rows[i];
    Row want = expected[i];
    // The verdict's own cases are below, with procedures of the test's own.
    ASSERT_EQ(got.size(), want.size() + 1) << run.out;
    got.pop_back();
    if (got[8] == std::filesystem::path(want[8]).filename().string()) want[8] = got[8];
    EXPECT_EQ(got, want) << "row " << i << "\n" << run.out;
  }
  EXPECT_EQ(counts, "4 joints, 1 duplicate");
  EXPECT_NE(run.err.find("Not a report: " + day2 + "/junk.wdx: "), std::string::npos) << run.err;
}

TEST_F(JointsCommand, CsvIsTheSummaryWithOneRowAJoint) {
  Scan();
  const test::CliRun run = Run({"--format", "csv"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::vector<Row> rows;
  ASSERT_TRUE(test::ReadCsv(run.out, rows)) << run.out;
  ASSERT_EQ(rows.size(), 5u) << run.out;
  const Row& h = rows[0];
  struct Want {
    const char* dateTime;
    const char* job;
    const char* joint;
    const char* family;
    const char* files;
    const char* identifier;
    const char* heaterTarget;  // °F (the settings' unit is psi)
    const char* heatPressureTarget;
  };
  const Want wants[] = {
      {"2026-06-14 07:00:00", "J-2026-0417", "5", "logger-fixed", "1", "QBX KE", "", ""},
      {"2026-06-14 09:41:07", "J-2026-0417", "17", "controller", "2", "Zvk KE", "425", "320"},
      {"2026-06-14 10:00:00", "J-2026-0519", "23", "logger-packed", "1", "QBX WN", "", ""},
      {"2026-06-15 08:00:00", kOddJob, "18", "controller", "1", "Zvk KE", "425", "320"},
  };
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    const Row& r = rows[i + 1];
    ASSERT_EQ(r.size(), h.size());
    EXPECT_EQ(test::Item(h, r, "Date and Time"), wants[i].dateTime);
    EXPECT_EQ(test::Item(h, r, "Job"), wants[i].job);
    EXPECT_EQ(test::Item(h, r, "Joint"), wants[i].joint);
    EXPECT_EQ(test::Item(h, r, "Family"), wants[i].family);
    EXPECT_EQ(test::Item(h, r, "Files"), wants[i].files);
    EXPECT_EQ(test::Item(h, r, "Identifier"), wants[i].identifier);
    EXPECT_EQ(test::Item(h, r, "Heater Temp. (Target) (\u00b0F)"), wants[i].heaterTarget);
    EXPECT_EQ(test::Item(h, r, "Heat Pressure (Target) (psi)"), wants[i].heatPressureTarget);
  }
  EXPECT_EQ(test::Item(h, rows[2], "Passport"), "EUSR-0042117");
  EXPECT_EQ(test::Item(h, rows[2], "Heat Pressure (Actual) (psi)"), "324");
  EXPECT_EQ(test::Item(h, rows[2], "Soak Time (Target) (s)"), "240");
  EXPECT_EQ(test::Item(h, rows[1], "Heater Temperature (\u00b0F)"), "425");
  EXPECT_EQ(test::Item(h, rows[1], "Gauge Heat (psi)"), "320");
  EXPECT_EQ(test::Item(h, rows[1], "Samples"), "3");
  EXPECT_EQ(test::Item(h, rows[1], "Recording Length (s)"), "2.5");
  EXPECT_EQ(test::Item(h, rows[4], "Status"), "Fail(Pressure)");
  // Unreadable files only with --unreadable.
  EXPECT_TRUE(run.err.empty()) << run.err;

  // In bar the temperatures are °C, as the report shows them.
  const test::CliRun bar = Run({"--format", "csv", "--unit", "bar", "--unreadable"});
  ASSERT_TRUE(test::ReadCsv(bar.out, rows)) << bar.out;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(test::Item(rows[0], rows[2], "Heater Temp. (Target) (\u00b0C)"), "218");  // (425 * 5 - 160) / 9
  EXPECT_EQ(test::Item(rows[0], rows[2], "Heat Pressure (Target) (bar)"), "22.1");    // 320 / 14.5
  EXPECT_NE(bar.err.find("Not a report: " + Reports() + "/Day 2/junk.wdx: "), std::string::npos) << bar.err;
}

TEST_F(JointsCommand, JsonIsOneObjectAJoint) {
  Scan();
  const test::CliRun run = Run({"--format", "json"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("{\"date_time\":\"2026-06-14 07:00:00\",\"job\":\"J-2026-0417\",\"joint\":5,"))
      << lines[0];
  EXPECT_TRUE(
      lines[1].starts_with("{\"date_time\":\"2026-06-14 09:41:07\",\"job\":\"J-2026-0417\",\"joint\":17,"
                           "\"operator\":\"E-1182\",\"machine\":\"FM-0412\",\"pipe\":\"8\\\"  DR 11\","
                           "\"status\":\"Complete\",\"status_code\":0,\"family\":\"controller\","))
      << lines[1];
  EXPECT_NE(lines[1].find("\"files\":2,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"status\":null,"), std::string::npos) << lines[2];
  EXPECT_TRUE(
      lines[3].starts_with("{\"date_time\":\"2026-06-15 08:00:00\",\"job\":\"50% \\\"off\\\"; x\",\"joint\":18,"))
      << lines[3];
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with('{') && line.ends_with('}')) << line;
}

TEST_F(JointsCommand, EachFilterKeepsOnlyWhatMatchesAndTextsMatchLiterally) {
  Scan();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> joints;  // the Joint column, in order
  };
  const std::vector<Case> cases = {
      {{"--job", kOddJob}, {"18"}},
      {{"--job", "%"}, {"18"}},  // a percent sign is no wildcard
      {{"--job", "\""}, {"18"}},
      {{"--job", "; x"}, {"18"}},
      {{"--job", "_"}, {}},  // nor is an underscore
      {{"--job", "0%"}, {"18"}},
      {{"--job", "j-2026-05"}, {"23"}},  // without regard to case
      {{"--joint", "17"}, {"17"}},
      {{"--operator", "e-7"}, {"18"}},
      {{"--machine", "FM-0630"}, {"23"}},
      {{"--from", "2026-06-15"}, {"18"}},
      {{"--to", "2026-06-14"}, {"5", "17", "23"}},
      {{"--from", "2026-06-14", "--to", "2026-06-14"}, {"5", "17", "23"}},
      {{"--family", "logger-packed"}, {"23"}},
      {{"--family", "controller"}, {"17", "18"}},
      {{"--status", "Fail"}, {"18"}},
      {{"--status", "Complete"}, {"17"}},
      {{"--job", "J-2026-0417", "--family", "logger-fixed"}, {"5"}},
      {{"--sort", "joint", "--descending"}, {"23", "18", "17", "5"}},
  };
  for (const Case& c : cases) {
    const test::CliRun run = Run(c.args);
    ASSERT_EQ(run.status, kExitDone) << c.args[0] << ": " << run.err;
    std::string counts;
    std::vector<std::string> joints;
    for (const Row& row : TableRows(run.out, &counts)) joints.push_back(row.size() > 2 ? row[2] : "<bad row>");
    EXPECT_EQ(joints, c.joints) << c.args[0] << " " << c.args[1] << "\n" << run.out;
    const std::size_t n = c.joints.size();
    EXPECT_TRUE(counts.starts_with(std::to_string(n) + (n == 1 ? " joint, " : " joints, "))) << counts;
  }
}

TEST_F(JointsCommand, DuplicatesListsTheJointWithEachOfItsFiles) {
  Scan();
  const test::CliRun run = Run({"--duplicates"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const Row row = Cells(lines[0], lines[1]);
  ASSERT_GE(row.size(), 10u) << run.out;
  EXPECT_EQ(row[2], "17");
  EXPECT_EQ(row[9], "2");
  std::vector<std::string> files = {lines[2], lines[3]};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"    " + Reports() + "/Day 1/a.wdx", "    " + Reports() + "/Day 2/a again.wdx"}));
  EXPECT_EQ(lines[4], "1 joint, 1 duplicate");

  const test::CliRun csv = Run({"--duplicates", "--format", "csv"});
  std::vector<Row> rows;
  ASSERT_TRUE(test::ReadCsv(csv.out, rows)) << csv.out;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(test::Item(rows[0], rows[1], "Joint"), "17");
}

TEST_F(JointsCommand, FileRemovedFromDiskLeavesTheRegisterOnTheNextScan) {
  Scan();
  std::filesystem::remove(Reports() + "/Day 2/d.wdx");
  std::filesystem::remove(Reports() + "/Day 2/a again.wdx");
  test::CliRun run = Run({"scan", Reports()});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(run.err.starts_with("Scanned 4 files: 0 new or changed, 4 unchanged, 2 removed, ")) << run.err;
  run = Run({});
  std::string counts;
  std::vector<std::string> joints;
  for (const Row& row : TableRows(run.out, &counts)) joints.push_back(row.size() > 2 ? row[2] : "<bad row>");
  EXPECT_EQ(joints, (std::vector<std::string>{"5", "17", "18"}));
  EXPECT_EQ(counts, "3 joints, 0 duplicates");
}

TEST_F(JointsCommand, BadValuesAreBadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--from", "2026-13-01"},
      {"--from", "2026-02-30"},
      {"--to", "14.06.2026"},
      {"--to", "2026-6-14"},
      {"--from"},
      {"--family", "welder"},
      {"--joint", "x7"},
      {"--joint", "-1"},
      {"--joint", "7a"},
      {"--format", "xml"},
      {"--unit", "mpa"},
      {"--sort", "colour"},
      {"--bogus"},
      {"scan", "a", "b"},
      {"list"},
      {"scan", "--job", "J"},
      {"--from", "2026-06-20", "--to", "2026-06-01"},
  };
  for (const auto& args : cases) {
    const test::CliRun run = Run(args);
    EXPECT_EQ(run.status, kExitUsage) << args[0];
    EXPECT_TRUE(run.err.starts_with("kestrova-cli: ")) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(Register()));
  // A leap day is a date.
  EXPECT_EQ(Run({"--from", "2028-02-29"}).status, kExitDone);
}

TEST_F(JointsCommand, DamagedRegisterIsSaidAndRebuiltOnRequest) {
  Scan();
  {
    std::ofstream file(Register(), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 512; ++i) file << "this is no database at all ";
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--format", "csv"},
                                               std::vector<std::string>{"scan", Reports()}}) {
    const test::CliRun run = Run(args);
    EXPECT_EQ(run.status, kExitFailed) << run.out;
    EXPECT_NE(run.err.find("joints scan --rebuild"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty() || args.empty()) << run.out;
  }

  const test::CliRun rebuilt = Run({"scan", "--rebuild", Reports()});
  ASSERT_EQ(rebuilt.status, kExitDone) << rebuilt.err;
  EXPECT_NE(rebuilt.err.find("Scanned 6 files: "), std::string::npos) << rebuilt.err;
  // The damaged file is kept beside the new one.
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    kept = kept || entry.path().filename().string().starts_with("joints.sqlite.damaged-");
  }
  EXPECT_TRUE(kept);
  std::string counts;
  EXPECT_EQ(TableRows(Run({}).out, &counts).size(), 4u);
  EXPECT_EQ(counts, "4 joints, 1 duplicate");

  // --rebuild of a sound register starts it afresh too.
  std::filesystem::remove(Reports() + "/Day 1/c.wdx");
  const test::CliRun again = Run({"scan", "--rebuild", Reports()});
  ASSERT_EQ(again.status, kExitDone) << again.err;
  EXPECT_TRUE(again.err.starts_with("Scanned 5 files: 5 new or changed, 0 unchanged, ")) << again.err;
}

TEST_F(JointsCommand, RegisterComesFromTheSettingElseTheDataFolder) {
  test::TempDir data;
  test::ScopedEnv home("XDG_DATA_HOME", data.path());
  test::CliRun run = test::RunCliInProcess({"joints", "scan", Reports()}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(std::filesystem::exists(data.path() + "/kestrova/joints.sqlite"));

  const std::string other = dir.File("team.sqlite");
  profile.WriteProfileString("Settings", kKeyRegisterDatabase, other);
  run = test::RunCliInProcess({"joints", "scan", "--report-folder", Reports()}, profile);  // DIR from the option
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(std::filesystem::exists(other));
  run = test::RunCliInProcess({"joints"}, profile);
  std::string counts;
  TableRows(run.out, &counts);
  EXPECT_EQ(counts, "4 joints, 1 duplicate");
}

TEST_F(JointsCommand, ExtractAddsItsReportsAndAnUnusableRegisterOnlyWarns) {
  QuarnDownload download;
  ControllerFields first;
  first.head.jointNumber = 41;
  first.head.jobNumber = "X-1";
  ControllerFields second;
  second.head.jointNumber = 42;
  second.head.jobNumber = "X-1";
  download.identifier = "Zvk KE";
  download.records = {JointDataOf(RecordBuilder::Controller(first)), JointDataOf(RecordBuilder::Controller(second))};
  const std::string file = dir.Write("D105A1F3.045", BuildQuarnFile(download));
  profile.WriteProfileString("Settings", kKeyRegisterDatabase, Register());

  test::CliRun run = test::RunCliInProcess({"extract", "--report-folder", dir.File("new reports"), file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  ASSERT_EQ(Lines(run.out).size(), 2u);
  run = Run({"--job", "X-1"});
  std::vector<std::string> joints;
  for (const Row& row : TableRows(run.out)) joints.push_back(row.size() > 2 ? row[2] : "<bad row>");
  EXPECT_EQ(joints, (std::vector<std::string>{"41", "42"})) << run.out;

  // A register in a folder that cannot be made: the extraction still stands.
  dir.Write("a file", {'x'});
  profile.WriteProfileString("Settings", kKeyRegisterDatabase, dir.File("a file/joints.sqlite"));
  run = test::RunCliInProcess({"extract", "--report-folder", dir.File("more reports"), file}, profile);
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 2u);
  const auto warnings = Lines(run.err);
  ASSERT_EQ(warnings.size(), 1u) << run.err;
  EXPECT_TRUE(warnings[0].starts_with("Joint Register: The reports were written but not added to the joint register"))
      << run.err;
}

TEST_F(JointsCommand, DownloadAddsItsReports) {
  // The equipment stand-in on one end of a fast line, the program on the other.
  test::LineSimRun line(LINE_SIM_PATH, {"--baud", "1000000"}, dir.File("line.out"), dir.File("line.err"));
  ASSERT_TRUE(line.Ready()) << test::ReadText(dir.File("line.err"));
  test::Program equipment(
      {QUARN_SIM_PATH, "--device", line.EndA(), "--baud", "1000000", "--family", "Zvk KE", "--records", "3"},
      dir.File("sim.out"), dir.File("sim.err"));
  const std::string data = dir.File("data");
  const test::CliRun run = test::RunCliProgram(
      {"download", "--equipment", "quarn", "--device", line.EndB(), "--timeout", "20", "--report-folder",
       dir.File("downloaded")},
      {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.File("config"), "XDG_DATA_HOME=" + data, "LC_ALL=C"}, dir.path());
  equipment.Wait(test::seconds(10));
  line.Stop();
  ASSERT_EQ(run.status, kExitDone) << run.err;
  ASSERT_EQ(Lines(run.out).size(), 3u) << run.out;
  EXPECT_EQ(run.err.find("Joint Register"), std::string::npos) << run.err;

  const test::CliRun listed =
      test::RunCliInProcess({"joints", "--format", "csv", "--database", data + "/kestrova/joints.sqlite"}, profile);
  ASSERT_EQ(listed.status, kExitDone) << listed.err;
  std::vector<Row> rows;
  ASSERT_TRUE(test::ReadCsv(listed.out, rows)) << listed.out;
  ASSERT_EQ(rows.size(), 4u) << listed.out;
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < rows.size(); ++i) paths.push_back(test::Item(rows[0], rows[i], "Path") + "\n");
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> printed;
  for (const std::string& path : Lines(run.out)) printed.push_back(path + "\n");
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(paths, printed);
}

// The same commands against a PostgreSQL server, the team's register.
TEST_F(JointsCommand, ScanAndQueryAPostgresRegister) {
  test::PrivatePostgres& server = test::PrivatePostgres::ForThisProcess();
  ASSERT_TRUE(server.Ready()) << server.Error();
  const std::string connection = server.NewDatabase();
  ASSERT_FALSE(connection.empty()) << server.Error();
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "joints");
    args.insert(args.end(), {"--database", connection});
    return test::RunCliInProcess(args, profile);
  };
  test::CliRun scan = run({"scan", Reports()});
  ASSERT_EQ(scan.status, kExitDone) << scan.err;
  EXPECT_TRUE(scan.err.starts_with("Scanned 6 files: ")) << scan.err;
  scan = run({"scan", Reports()});
  EXPECT_TRUE(scan.err.starts_with("Scanned 6 files: 0 new or changed, 6 unchanged, 0 removed, ")) << scan.err;

  const test::CliRun table = run({"--job", "%"});
  ASSERT_EQ(table.status, kExitDone) << table.err;
  std::string counts;
  const std::vector<Row> rows = TableRows(table.out, &counts);
  ASSERT_EQ(rows.size(), 1u) << table.out;
  ASSERT_GE(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][1], kOddJob);
  EXPECT_EQ(counts, "1 joint, 0 duplicates");

  const test::CliRun csv = run({"--format", "csv", "--duplicates"});
  ASSERT_EQ(csv.status, kExitDone) << csv.err;
  std::vector<Row> items;
  ASSERT_TRUE(test::ReadCsv(csv.out, items)) << csv.out;
  ASSERT_EQ(items.size(), 2u) << csv.out;
  EXPECT_EQ(test::Item(items[0], items[1], "Joint"), "17");
  EXPECT_EQ(test::Item(items[0], items[1], "Files"), "2");
}

TEST(JointsLocation, PasswordsAreLeftOutOfWhatIsShown) {
  struct Case {
    const char* location;
    const char* shown;
  };
  const Case cases[] = {
      {"postgresql://ann:s3cret@db.example/joints", "postgresql://ann@db.example/joints"},
      {"postgres://ann:p%40ss@db:5433/joints?sslmode=require", "postgres://ann@db:5433/joints?sslmode=require"},
      {"postgresql://ann@db/joints?password=s3cret&sslmode=require", "postgresql://ann@db/joints?sslmode=require"},
      {"postgresql://db/joints?password=s3cret", "postgresql://db/joints"},
      {"host=db dbname=joints password=s3cret user=ann", "host=db dbname=joints user=ann"},
      {"host=db password = 'a b\\' c' dbname=joints", "host=db dbname=joints"},
      {"/home/ann/joints.sqlite", "/home/ann/joints.sqlite"},
      {"postgresql://ann@db/joints", "postgresql://ann@db/joints"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactedLocation(c.location), c.shown) << c.location;
}

TEST_F(JointsCommand, PasswordOfADatabaseThatFailsIsNeverPrinted) {
  // No server listens on a socket in a folder that does not exist.
  const std::string url = "postgresql://ann:Wh1teRabbit@/joints?host=" + dir.File("no-such-socket-dir");
  const test::CliRun run = test::RunCliInProcess({"joints", "--database", url}, profile);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find("Wh1teRabbit"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Wh1teRabbit"), std::string::npos) << run.out;
}

// The procedure check from the command line, against procedures of the
// test's own: heater 410-440 °F as the default, 430-450 °F as "strict".
TEST_F(JointsCommand, TheCheckFilterAndAJobsChosenProcedure) {
  const std::string procedures = dir.File("config/kestrova/procedures");
  std::filesystem::create_directories(procedures);
  const auto heater = [](int min, int max) {
    return "{\"title\": \"t\", \"source\": {\"document\": \"t\", \"edition\": \"1\", \"clause\": \"1\"}, "
           "\"quantities\": {\"heater_temperature\": {\"unit\": \"F\", \"min\": " +
           std::to_string(min) + ", \"max\": " + std::to_string(max) + "}}}";
  };
  std::ofstream(procedures + "/generic-pe-butt-fusion.json") << heater(410, 440);
  std::ofstream(procedures + "/strict.json") << heater(430, 450);
  const test::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  Scan();
  const auto jointsOf = [](const std::string& jsonLines) {
    std::vector<std::string> joints;
    for (std::size_t at = jsonLines.find("\"joint\":"); at != std::string::npos;
         at = jsonLines.find("\"joint\":", at + 1)) {
      joints.push_back(jsonLines.substr(at + 8, jsonLines.find(',', at) - at - 8));
    }
    return joints;
  };

  // The packed logger's heater is not checked: nothing of it is.
  test::CliRun run = Run({"--check", "NOT-CHECKED", "--format", "json"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(jointsOf(run.out), std::vector<std::string>{"23"}) << run.out;
  EXPECT_NE(run.out.find("\"check\":\"NOT CHECKED\""), std::string::npos) << run.out;
  run = Run({"--check", "fail", "--format", "json"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;

  // Joints 5 (logger, 425 °F) and 17 (427 °F) are job J-2026-0417.
  run = Run({"--set-procedure", "strict", "--job", "J-2026-0417"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out, "Job \"J-2026-0417\": procedure \"strict\" chosen; 2 joints checked again\n");
  run = Run({"--check", "FAIL", "--format", "csv"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(test::ReadCsv(run.out, rows)) << run.out;
  ASSERT_EQ(rows.size(), 3u) << run.out;
  EXPECT_EQ(test::Item(rows[0], rows[1], "Joint"), "5");
  EXPECT_EQ(test::Item(rows[0], rows[2], "Joint"), "17");
  EXPECT_EQ(test::Item(rows[0], rows[2], "Check"), "FAIL");
  EXPECT_EQ(test::Item(rows[0], rows[2], "Check Procedure"), "strict");
  EXPECT_NE(test::Item(rows[0], rows[2], "Check Finding").find("427"), std::string::npos) << run.out;

  run = Run({"--clear-procedure", "--job", "J-2026-0417"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  run = Run({"--check", "FAIL", "--format", "json"});
  EXPECT_TRUE(run.out.empty()) << run.out;

  // A name that is no procedure, and the scope missing or doubled.
  run = Run({"--set-procedure", "no-such", "--job", "J-2026-0417"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_NE(run.err.find("no procedure \"no-such\""), std::string::npos) << run.err;
  EXPECT_EQ(Run({"--set-procedure", "strict"}).status, kExitUsage);
  EXPECT_EQ(Run({"--set-procedure", "strict", "--job", "J", "--folder", "F"}).status, kExitUsage);
  EXPECT_EQ(Run({"--check", "MAYBE"}).status, kExitUsage);
}

}  // namespace
}  // namespace kestrova
