// CSV export of machine-controller reports and the conversion command.
//
// Every expected row below is written out by hand from the column table and
// the value formats, not taken from a run of the export. Texts are
// Windows-1252 bytes: "\xB0" is the degree sign, "\xB2" the superscript two.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "report/ReportFolder.h"
#include "support/RecordingPrompts.h"
#include "support/ScopedEnv.h"
#include "support/SpelledOutRecords.h"
#include "support/TempDir.h"
#include "view/CsvConversion.h"
#include "view/CsvExport.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Every value that the expected lines depend on: see SpelledOutWeld.
ControllerFields WeldOf(std::string_view identifier) {
  return test::SpelledOutWeld(identifier);
}

const std::string kKeFileName = "Job J-2026-0417 Joint 17 06-14-26  09-41-07.csv";

const std::string kKeHeader =
    "Date and Time,Joint Number,Job Number,Employee No.,Passport No.,Machine ID,Machine Model,"
    "Piston Area,Fusion Spec,Pipe Size,Joint Status,"
    "Heater Temp. (Target),Heater Temp. (Actual),Heat Time (Target),Heat Time (Actual),"
    "Heat Pressure (Target),Heat Pressure (Actual),Soak Time (Target),Soak Time (Actual),"
    "Soak Pressure (Target),Soak Pressure (Actual),Open/Close (Target),Open/Close (Actual),"
    "Fuse Time (Target),Fuse Time (Actual),Fuse Pressure (Target),Fuse Pressure (Actual),"
    "Cool Time (Target),Cool Time (Actual),Cool Pressure (Target),Cool Pressure (Actual),"
    "Drag Pressure,Ext. Probe,\r\n";

// WeldOf("Zvk KE") in psi, month first.
const std::string kKeValues =
    "06/14/26  09:41:07,17,J-2026-0417,E-1182,EUSR-0042117,FM-0412,T-412,"
    "4.71 in\xB2,ASTM F2620,8\"  DR 11,Complete,"
    "425\xB0"
    "F,427\xB0"
    "F,00:30,00:31,"
    "320 psi,324 psi,04:00,04:01,"
    "32 psi,30 psi,00:08,00:06,"
    "00:11,00:12,320 psi,318 psi,"
    "11:00,11:02,320 psi,321 psi,"
    "28 psi,112\xB0"
    "F,\r\n";

std::size_t Items(const std::string& row) {
  return static_cast<std::size_t>(std::count(row.begin(), row.end(), ','));
}

using test::ScopedEnv;

// A document whose report folder lies in a temporary folder. A test that
// changes the current directory has it put back afterwards.
class CsvExport : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = fs::current_path();
    profile.Seed(kSettingsSection, kKeyReportFolder, ReportDir());
  }
  void TearDown() override { fs::current_path(savedCwd_); }

  std::string ReportDir() const { return tmp.path() + "/reports/"; }
  std::string CsvDir() const { return ReportDir() + "CSV/"; }

  void Load(const ControllerFields& f, int unit = kUnitPsi, int dateFormat = kMonthFirst) {
    Load(RecordBuilder::Controller(f), unit, dateFormat);
  }
  void Load(std::vector<std::uint8_t> bytes, int unit = kUnitPsi, int dateFormat = kMonthFirst) {
    doc.m_nPressureUnit = unit;
    doc.m_nDateFormat = dateFormat;
    doc.LoadRecord(std::move(bytes));
  }
  std::string Export() { return ExportCsv(doc, folder, prompts); }

  std::string Csv(const std::string& name) const {
    const auto bytes = test::ReadFileBytes(CsvDir() + name);
    return std::string(bytes.begin(), bytes.end());
  }
  // The names in the CSV folder, sorted: a leftover temporary file shows here.
  std::vector<std::string> CsvFolderNames() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(CsvDir(), error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The row of the file after the header row, with its CR LF.
  std::string ValueRow(const std::string& name) const {
    const std::string text = Csv(name);
    const auto end = text.find("\r\n");
    return end == std::string::npos ? std::string() : text.substr(end + 2);
  }

  test::TempDir tmp;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
  ReportFolder folder{profile, prompts};

 private:
  fs::path savedCwd_;
};

TEST_F(CsvExport, KeRecordGivesThirtyThreeItemsInPsiMonthFirst) {
  Load(WeldOf(kIdZvkKe));
  ASSERT_FALSE(doc.m_reportLines.empty());

  EXPECT_EQ(Export(), CsvDir());
  EXPECT_TRUE(doc.m_reportLines.empty());  // the page is blank until a report is opened again
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(CsvFolderNames(), std::vector<std::string>{kKeFileName});
  EXPECT_EQ(Csv(kKeFileName), kKeHeader + kKeValues);
  EXPECT_EQ(Items(kKeHeader), 33u);
  EXPECT_EQ(Items(kKeValues), 33u);
}

TEST_F(CsvExport, UzRecordGivesFortyTwoItemsInBarDayFirst) {
  ControllerFields f = WeldOf(kIdZvkUz);
  f.head.machineModel = "M\xFD-\xFD";  // only the first 0xFD is the sign ²
  f.head.pipeSize = "110";
  f.head.pipeSizeUnit = "mm";
  f.head.wallDesignation = "mm";
  f.head.wallValue = "10.0";
  f.status = 0x83;
  Load(f, kUnitBar, kDayFirst);

  EXPECT_EQ(Export(), CsvDir());
  const std::string name = "Job J-2026-0417 Joint 17 14-06-26  09-41-07.csv";
  const std::string header =
      "Date and Time,Joint Number,Job Number,Employee No.,Passport No.,Machine ID,Machine Model,"
      "Piston Area,Fusion Spec,Pipe Size,Joint Status,Trimming Time,Total Trimmed,"
      "Heater Temp. (Target),Heater Temp. (Actual),Heat Time (Target),Heat Time (Actual),"
      "Heat Pressure (Target),Heat Pressure (Actual),Soak Time (Target),Soak Time (Actual),"
      "Soak Pressure (Target),Soak Pressure (Actual),Open/Close (Target),Open/Close (Actual),"
      "Fuse Time (Target),Fuse Time (Actual),Fuse Pressure (Target),Fuse Pressure (Actual),"
      "Cool Time (Target),Cool Time (Actual),Cool Pressure (Target),Cool Pressure (Actual),"
      "Drag Pressure,Ext. Probe,Total Weld Time,Carriage Serial No.,Carriage Cal Date,"
      "Control Box Serial No.,Control Box Cal Date,HPU,HPU Cal Date,\r\n";
  // Pressures: psi x (1/14.5 in single precision), one decimal; 320 -> 22.1,
  // 324 -> 22.3, 32 -> 2.2, 30 -> 2.1, 318 -> 21.9, 321 -> 22.1, 28 -> 1.9.
  // Temperatures: (F x 5 - 160) / 9 truncated; 425 -> 218, 427 -> 219,
  // 112 -> 44. Piston area 4.71 x 6.4515996 = 30.387. Trimmed 394 x 0.0254
  // = 10.0076 mm. Weld time 1024 s = 17:04.
  const std::string values =
      "14/06/26  09:41:07,17,J-2026-0417,E-1182,EUSR-0042117,FM-0412,M\xB2-\xFD,"
      "30.39 cm\xB2,ASTM F2620,110 mm  10.0 mm,Fail(Pressure)    *Simulation*,00:45,10.0 mm,"
      "218\xB0"
      "C,219\xB0"
      "C,00:30,00:31,"
      "22.1 bar,22.3 bar,04:00,04:01,"
      "2.2 bar,2.1 bar,00:08,00:06,"
      "00:11,00:12,22.1 bar,21.9 bar,"
      "11:00,11:02,22.1 bar,22.1 bar,"
      "1.9 bar,44\xB0"
      "C,17:04,"
      "CR-11872,24/11/2025,CB-20931,02/03/2026,HPU-7781,09/02/2026,\r\n";
  EXPECT_EQ(CsvFolderNames(), std::vector<std::string>{name});
  EXPECT_EQ(Csv(name), header + values);
  EXPECT_EQ(Items(header), 42u);
  EXPECT_EQ(Items(values), 42u);
}

// The date of the joint, the file name and the three calibration dates all
// follow the date format setting.
TEST_F(CsvExport, DateFormatOrdersEveryDate) {
  struct Case {
    int dateFormat;
    std::string fileName;
    std::string dateItem;
    std::string carriage, controlBox, hpu;
  };
  const std::vector<Case> cases = {
      {kMonthFirst, "Job J-2026-0417 Joint 17 06-14-26  09-41-07.csv", "06/14/26  09:41:07", "11/24/2025", "03/02/2026",
       "02/09/2026"},
      {kDayFirst, "Job J-2026-0417 Joint 17 14-06-26  09-41-07.csv", "14/06/26  09:41:07", "24/11/2025", "02/03/2026",
       "09/02/2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    Load(WeldOf(kIdZvkUz), kUnitPsi, c.dateFormat);
    ASSERT_EQ(Export(), CsvDir());
    const std::string row = ValueRow(c.fileName);
    EXPECT_TRUE(row.starts_with(c.dateItem + ",17,")) << row;
    EXPECT_TRUE(row.ends_with(",CR-11872," + c.carriage + ",CB-20931," + c.controlBox + ",HPU-7781," + c.hpu + ",\r\n"))
        << row;
  }
}

TEST_F(CsvExport, NegativeTargetHeatIsAHeatDisplacementPair) {
  struct Case {
    int targetHeat, actualHeat;
    std::string headers;  // the two heat headers, each with its comma
    std::string items;    // the two heat values, each with its comma
  };
  const std::vector<Case> cases = {
      {-15, -17, "Heat Displ. (Target),Heat Displ. (Actual),", "1.5 mm,1.7 mm,"},
      // Once the target is a displacement, the actual value is one whatever its sign.
      {-1, 23, "Heat Displ. (Target),Heat Displ. (Actual),", "0.1 mm,2.3 mm,"},
      {0, 31, "Heat Time (Target),Heat Time (Actual),", "00:00,00:31,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetHeat);
    ControllerFields f = WeldOf(kIdZvkKe);
    f.target.heatTime = c.targetHeat;
    f.actual.heatTime = c.actualHeat;
    Load(f);
    ASSERT_EQ(Export(), CsvDir());
    const std::string text = Csv(kKeFileName);
    EXPECT_NE(text.find(",Heater Temp. (Actual)," + c.headers + "Heat Pressure (Target),"), std::string::npos) << text;
    EXPECT_NE(text.find(",427\xB0"
                        "F," +
                        c.items + "320 psi,"),
              std::string::npos)
        << text;
  }
}

TEST_F(CsvExport, JointStatusTextWithSimulationMark) {
  struct Case {
    int status;
    std::string item;
  };
  const std::vector<Case> cases = {
      {0x81, "Fail(Power)    *Simulation*"},
      // 0xFF is "no status recorded", but its bit 7 is set all the same.
      {0xFF, "-----    *Simulation*"},
      {0x0A, "Fail(Heater)"},
      {0x0B, "Unknown(11)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ControllerFields f = WeldOf(kIdZvkKe);
    f.status = c.status;
    Load(f);
    ASSERT_EQ(Export(), CsvDir());
    EXPECT_NE(ValueRow(kKeFileName).find(",8\"  DR 11," + c.item + ",425\xB0"), std::string::npos)
        << ValueRow(kKeFileName);
  }
}

TEST_F(CsvExport, ExternalProbeOfHundredOrLessIsNoReading) {
  struct Case {
    int probe;
    int unit;
    std::string item;
  };
  const std::vector<Case> cases = {
      {100, kUnitPsi, "---"},
      {0, kUnitPsi, "---"},
      {101, kUnitPsi,
       "101\xB0"
       "F"},
      {101, kUnitBar,
       "38\xB0"
       "C"},  // (505 - 160) / 9 = 38.3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    ControllerFields f = WeldOf(kIdZvkKe);
    f.externalProbe = c.probe;
    Load(f, c.unit);
    ASSERT_EQ(Export(), CsvDir());
    EXPECT_TRUE(ValueRow(kKeFileName).ends_with("," + c.item + ",\r\n")) << ValueRow(kKeFileName);
  }
}

TEST_F(CsvExport, ExportingAgainReplacesTheFileWhole) {
  // A longer file of the same name, left from elsewhere: no byte of it may
  // survive behind the new rows.
  fs::create_directories(CsvDir());
  std::ofstream(CsvDir() + kKeFileName) << std::string(5000, 'x');

  Load(WeldOf(kIdZvkKe));
  ASSERT_EQ(Export(), CsvDir());
  EXPECT_EQ(Csv(kKeFileName), kKeHeader + kKeValues);

  ControllerFields f = WeldOf(kIdZvkKe);
  f.head.employee = "E-7";
  Load(f);
  ASSERT_EQ(Export(), CsvDir());
  std::string second = kKeValues;
  second.replace(second.find(",E-1182,"), 8, ",E-7,");
  EXPECT_EQ(Csv(kKeFileName), kKeHeader + second);
  EXPECT_EQ(CsvFolderNames(), std::vector<std::string>{kKeFileName});
  EXPECT_TRUE(prompts.shown.empty());
}

// New and replaced files get the permissions the umask gives any file, and
// a replaced one keeps no second name.
TEST_F(CsvExport, WrittenFilesHaveTheUsualPermissions) {
  const mode_t saved = ::umask(022);
  Load(WeldOf(kIdZvkKe));
  ASSERT_EQ(Export(), CsvDir());
  const auto first = fs::status(CsvDir() + kKeFileName).permissions();
  Load(WeldOf(kIdZvkKe));
  ASSERT_EQ(Export(), CsvDir());
  const auto second = fs::status(CsvDir() + kKeFileName).permissions();
  ::umask(saved);
  const auto usual = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  EXPECT_EQ(first, usual);
  EXPECT_EQ(second, usual);
  EXPECT_EQ(fs::hard_link_count(CsvDir() + kKeFileName), 1u);
  EXPECT_EQ(CsvFolderNames(), std::vector<std::string>{kKeFileName});
}

TEST(CsvItem, QuotesOnlyWhatASpreadsheetWouldSplit) {
  struct Case {
    std::string value, item;
  };
  const std::vector<Case> cases = {
      {"J-2026-0417", "J-2026-0417"},
      {"", ""},
      {"4\"  DR 11", "4\"  DR 11"},  // an inch sign inside stays as it is
      {"A,B", "\"A,B\""},
      {"line\rbreak", "\"line\rbreak\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"\"Q\" 7", "\"\"\"Q\"\" 7\""},
      {"say \"hi\", ok", "\"say \"\"hi\"\", ok\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvItem(c.value), c.item) << c.value;
}

TEST_F(CsvExport, RecordTextsAreQuotedWhereNeeded) {
  ControllerFields f = WeldOf(kIdZvkKe);
  f.head.jobNumber = "A,B";
  f.head.employee = "\"Q\" 7";
  f.head.machineId = "FM\n12";
  f.head.fusionSpec = "6\" pipe";
  Load(f);
  ASSERT_EQ(Export(), CsvDir());
  const std::string name = "Job A,B Joint 17 06-14-26  09-41-07.csv";
  EXPECT_TRUE(ValueRow(name).starts_with(
      "06/14/26  09:41:07,17,\"A,B\",\"\"\"Q\"\" 7\",EUSR-0042117,\"FM\n12\",T-412,4.71 in\xB2,6\" pipe,8\"  DR 11,"))
      << ValueRow(name);
}

// The job number is any text the operator typed: "/" would be a folder
// separator and the other characters are replaced as in report file names.
TEST_F(CsvExport, JobNumberIsMadeSafeInTheFileName) {
  struct Case {
    std::string job;
    std::string fileName;  // UTF-8, as Linux file names are
  };
  const std::vector<Case> cases = {
      {"12/34:5", "Job 12-34=5 Joint 17 06-14-26  09-41-07.csv"},
      {"..", "Job .. Joint 17 06-14-26  09-41-07.csv"},
      {"A*B?\"|", "Job A~B~~~ Joint 17 06-14-26  09-41-07.csv"},
      {"Caf\xE9", "Job Caf\xC3\xA9 Joint 17 06-14-26  09-41-07.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    fs::remove_all(CsvDir());
    ControllerFields f = WeldOf(kIdZvkKe);
    f.head.jobNumber = c.job;
    Load(f);
    ASSERT_EQ(Export(), CsvDir());
    EXPECT_EQ(CsvFolderNames(), std::vector<std::string>{c.fileName});
    // The row keeps the job number as the record has it.
    EXPECT_TRUE(ValueRow(c.fileName).starts_with("06/14/26  09:41:07,17," + CsvItem(c.job) + ",E-1182,"));
  }
  EXPECT_TRUE(prompts.shown.empty());
}

// A record cut inside the target block: the values that exist, an empty
// item for every field past the end, the header complete.
TEST_F(CsvExport, RecordCutShortGivesEmptyItemsPastItsEnd) {
  auto bytes = RecordBuilder::Controller(WeldOf(kIdZvkKe));
  bytes.resize(262);  // the target block begins at 252; its soak time (260) is the last whole field
  Load(std::move(bytes));
  const auto loadMessages = prompts.shown.size();

  ASSERT_EQ(Export(), CsvDir());
  EXPECT_EQ(prompts.shown.size(), loadMessages);  // the load has said it already
  EXPECT_EQ(Csv(kKeFileName), kKeHeader +
                                  "06/14/26  09:41:07,17,J-2026-0417,E-1182,,FM-0412,T-412,"
                                  "4.71 in\xB2,ASTM F2620,8\"  DR 11,Complete,"
                                  "425\xB0"
                                  "F,,00:30,,"
                                  "320 psi,,04:00,,"
                                  "32 psi,,,,"
                                  ",,,,"
                                  ",,,,"
                                  ",,\r\n");
}

// Whatever the length of the record, every column keeps its place.
TEST_F(CsvExport, EveryLengthKeepsTheColumns) {
  for (const auto& [identifier, columns] :
       {std::pair{kIdZvkKe, std::size_t{33}}, std::pair{kIdZvkUz, std::size_t{42}}}) {
    const auto full = RecordBuilder::Controller(WeldOf(identifier));
    for (std::size_t length = record::kIdentifierSize; length <= full.size(); ++length) {
      SCOPED_TRACE(length);
      Load(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
      const CsvRows rows = BuildCsvRows(doc);
      EXPECT_EQ(rows.header.size(), columns);
      EXPECT_EQ(rows.values.size(), columns);
    }
  }
}

TEST_F(CsvExport, NoReportFolderWritesNothing) {
  profile.Seed(kSettingsSection, kKeyReportFolder, "");
  Load(WeldOf(kIdZvkKe));

  EXPECT_EQ(Export(), "");
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, kNoReportFolderText);
  EXPECT_EQ(prompts.shown[0].caption, "");
  EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(CsvExport, ReportFolderThatCannotBeCreatedWritesNothing) {
  // A file where a folder should be: neither the setting nor the default
  // (under HOME) can be created.
  const std::string blocker = tmp.File("blocker");
  std::ofstream(blocker) << "x";
  profile.Seed(kSettingsSection, kKeyReportFolder, blocker + "/reports/");
  const ScopedEnv home("HOME", blocker);
  Load(WeldOf(kIdZvkKe));

  EXPECT_EQ(Export(), "");
  EXPECT_EQ(prompts.Texts(),
            (std::vector<std::string>{"Could not create folder " + blocker + "/My Reports/.  Error code 20",
                                      kNoReportFolderText}));
  EXPECT_EQ(prompts.shown.back().icon, PromptIcon::Stop);
  EXPECT_EQ(fs::directory_iterator(tmp.path())->path().filename(), "blocker");
}

TEST_F(CsvExport, CsvFolderThatIsAFileWritesNothing) {
  fs::create_directories(ReportDir());
  std::ofstream(ReportDir() + "CSV") << "x";
  Load(WeldOf(kIdZvkKe));

  EXPECT_EQ(Export(), "");
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text,
            "Could not create folder " + CsvDir() + " to save CSV reports.  Error code 20");  // ENOTDIR
  EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
  EXPECT_EQ(test::ReadFileBytes(ReportDir() + "CSV"), (std::vector<std::uint8_t>{'x'}));
}

// Runs `work` in a child process whose files may not grow past `limit`
// bytes, as a full disk refuses a write half-way, and answers the texts
// the child's prompts showed, one a line.
template <typename Work>
std::string TextsUnderFileSizeLimit(rlim_t limit, test::RecordingPrompts& prompts, Work work) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // The write then fails with EFBIG instead of the signal ending the child.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(2);
    work();
    std::string texts;
    for (const std::string& text : prompts.Texts()) texts += text + "\n";
    const bool sent = ::write(ends[1], texts.data(), texts.size()) == static_cast<ssize_t>(texts.size());
    ::_exit(sent ? 0 : 3);
  }
  ::close(ends[1]);
  std::string texts;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    texts.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return texts;
}

TEST_F(CsvExport, AWriteTheDiskRefusesSaysWhyAndLeavesNoFile) {
  fs::create_directories(CsvDir());
  Load(WeldOf(kIdZvkKe));
  // Both rows together are several hundred bytes; the first hundred fit.
  const std::string texts = TextsUnderFileSizeLimit(100, prompts, [this] { Export(); });
  EXPECT_EQ(texts, "Could not open CSV file " + CsvDir() + kKeFileName + ": File too large.\n");
  EXPECT_TRUE(fs::is_empty(CsvDir()));  // neither the file nor its temporary
}

// The conversion command over files on disk.
class CsvConversionTest : public CsvExport {
 protected:
  std::string WriteReport(const std::string& fileName, std::vector<std::uint8_t> bytes) {
    return tmp.Write(fileName, bytes);
  }
  std::string WriteJoint(const std::string& fileName, std::string_view identifier, int joint) {
    ControllerFields f = WeldOf(identifier);
    f.head.jointNumber = joint;
    return WriteReport(fileName, RecordBuilder::Controller(f));
  }
  static std::string NameOfJoint(int joint) {
    return "Job J-2026-0417 Joint " + std::to_string(joint) + " 06-14-26  09-41-07.csv";
  }
  CsvConversionResult Run(const std::vector<std::string>& paths) {
    CsvConversion conversion(doc, folder, prompts);
    return conversion.Run(paths);
  }
};

TEST_F(CsvConversionTest, DataLoggerReportStopsTheCommandWithoutSummary) {
  const std::string a = WriteJoint("a.wdx", kIdZvkKe, 1);
  const std::string b = WriteJoint("b.wdx", kIdZvkUz, 2);
  const std::string logger = WriteReport("c.wdx", RecordBuilder::FixedLogger(FixedLoggerFields{}));
  const std::string d = WriteJoint("d.wdx", kIdZvkKe, 4);

  const CsvConversionResult result = Run({a, b, logger, d});

  EXPECT_EQ(result.written, (std::vector<std::string>{CsvDir() + NameOfJoint(1), CsvDir() + NameOfJoint(2)}));
  EXPECT_EQ(result.stoppedAt, logger);
  EXPECT_EQ(CsvFolderNames(), (std::vector<std::string>{NameOfJoint(1), NameOfJoint(2)}));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Praxon and Thulex joint reports only!");
  EXPECT_EQ(prompts.shown[0].caption, "Convert WDX to CSV...");
  EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
}

// The report folder and its CSV folder are made sure of once for the whole
// run, not once a report: the report folder setting, which every making
// sure of rewrites, is written once. Relative names are taken from where
// the run started, which it leaves as it was.
TEST_F(CsvConversionTest, TheFolderIsMadeSureOfOncePerRunAndTheCurrentDirectoryStays) {
  fs::create_directories(tmp.File("in"));
  WriteJoint("in/a.wdx", kIdZvkKe, 1);
  WriteJoint("in/b.wdx", kIdZvkUz, 2);
  WriteJoint("in/c.wdx", kIdZvkKe, 3);
  fs::current_path(tmp.File("in"));
  const int writesBefore = profile.WriteCount();

  const CsvConversionResult result = Run({"a.wdx", "b.wdx", "c.wdx"});

  EXPECT_EQ(result.written, (std::vector<std::string>{CsvDir() + NameOfJoint(1), CsvDir() + NameOfJoint(2),
                                                      CsvDir() + NameOfJoint(3)}));
  EXPECT_EQ(result.failures, 0u);
  EXPECT_EQ(profile.WriteCount() - writesBefore, 1);
  EXPECT_EQ(fs::current_path(), fs::path(tmp.File("in")));
  EXPECT_FALSE(fs::exists(tmp.File("in/CSV")));
}

// A report folder that cannot be had is said for every report, as each
// export tries again.
TEST_F(CsvConversionTest, NoReportFolderIsSaidForEveryReport) {
  const std::string a = WriteJoint("a.wdx", kIdZvkKe, 1);
  const std::string b = WriteJoint("b.wdx", kIdZvkUz, 2);
  profile.Seed(kSettingsSection, kKeyReportFolder, "");  // emptied by a failed Location

  const CsvConversionResult result = Run({a, b});

  EXPECT_TRUE(result.written.empty());
  EXPECT_EQ(result.failures, 2u);
  EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"Could not get application report folder name.",
                                                       "Could not get application report folder name."}));
}

TEST_F(CsvConversionTest, UnreadableFileIsSkippedAndTheSummaryFollows) {
  const std::string a = WriteJoint("a.wdx", kIdZvkUz, 1);
  const std::string missing = tmp.File("missing.wdx");
  const std::string b = WriteJoint("b.wdx", kIdZvkKe, 2);

  const CsvConversionResult result = Run({a, missing, b});

  EXPECT_EQ(result.written, (std::vector<std::string>{CsvDir() + NameOfJoint(1), CsvDir() + NameOfJoint(2)}));
  EXPECT_EQ(result.folder, CsvDir());
  EXPECT_EQ(result.stoppedAt, "");
  ASSERT_EQ(prompts.shown.size(), 2u);  // the document's word on the missing file, then the summary
  EXPECT_NE(prompts.shown[0].text.find(missing), std::string::npos);
  EXPECT_EQ(prompts.shown[1].text, "Converted files were placed in " + CsvDir());
  EXPECT_EQ(prompts.shown[1].caption, "WDX to CSV Conversion");
  EXPECT_EQ(prompts.shown[1].icon, PromptIcon::Information);
}

// A file that cannot be written leaves nothing behind, is reported, and the
// summary still names the folder.
TEST_F(CsvConversionTest, CsvFileThatCannotBeWrittenIsReported) {
  const std::string a = WriteJoint("a.wdx", kIdZvkKe, 1);
  fs::create_directories(CsvDir() + NameOfJoint(1));  // a folder in the file's place

  const CsvConversionResult result = Run({a});

  EXPECT_TRUE(result.written.empty());
  EXPECT_EQ(result.folder, CsvDir());
  EXPECT_EQ(prompts.Texts(),
            (std::vector<std::string>{"Could not open CSV file " + CsvDir() + NameOfJoint(1) + ": Is a directory.",
                                      "Converted files were placed in " + CsvDir()}));
  EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
  EXPECT_EQ(CsvFolderNames(), std::vector<std::string>{NameOfJoint(1)});  // no temporary file left
  EXPECT_TRUE(fs::is_empty(CsvDir() + NameOfJoint(1)));
}

}  // namespace
}  // namespace kestrova
