// The extraction of downloads into report files: kinds and folder names,
// report names and their suffixes, the bytes and times of each report, the
// year rule, the summary, and every way an extraction ends early.
//
// All local times are Central European (a fixed rule, no zone database):
// UTC+1 in winter, UTC+2 from the last Sunday of March to the last Sunday
// of October. The expected instants below are written as UTC by hand.
#include "extract/ExtractSession.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "extract/DownloadBuilder.h"
#include "extract/FolderNameDialog.h"
#include "platform/Clock.h"
#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "report/ReportFolder.h"
#include "support/RecordingPrompts.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kCaption = "Report Extraction";
constexpr const char* kYearCaption = "Extracting File Date...";

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return ::timegm(&t);
}

// The moment of every extraction unless a test says otherwise:
// 5 March 2026, 14:07:09 local time (winter, UTC+1).
const std::time_t kNow = Utc(2026, 3, 5, 13, 7, 9);
const std::string kStamp = "2026-03-05  14=07=09";

// The equipment texts as the download headers carry them, and as the
// identification block of every report shows them after the glyphs are
// replaced (0xFE 0xFF becomes a blank and the copyright sign).
const std::string kVelkorRaw = "Velkor FusionLog 2.14 \xFE\xFF 2026";
const std::string kVelkorShown = "Velkor FusionLog 2.14  \xA9 2026";
const std::string kOsmerinRaw = "Osmerin FitLog 1.9 \xFE\xFF 2026";
const std::string kOsmerinShown = "Osmerin FitLog 1.9  \xA9 2026";
const std::string kPraxonRaw = "Praxon FusionPro 3.07 \xFE\xFF 2026";
const std::string kPraxonShown = "Praxon FusionPro 3.07  \xA9 2026";
// The data logger's version file is taken as it stands: its glyphs stay.
const std::string kQuilletText = "Quillet Logger 4.02 \xFE\xFF 2026";

void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
Bytes U32s(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (const auto v : values) {
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, v);
  }
  return out;
}
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// A fixed data-logger joint as the report record that its extraction must
// reproduce byte for byte.
Bytes FixedReport(const std::string& identifier, const std::string& shown, const std::string& job, int joint,
                  const std::string& employee, int year = 26, int month = 6, int day = 14) {
  FixedLoggerFields f;
  f.identifier = identifier;
  f.equipmentText = shown;
  f.head.jobNumber = job;
  f.head.jointNumber = joint;
  f.head.employee = employee;
  f.head.year = year;
  f.head.month = month;
  f.head.day = day;
  f.head.hour = 9;
  f.head.minute = 41;
  f.head.second = 7;
  f.samples = WeldCurve(WeldCurveShape{.seed = static_cast<std::uint32_t>(joint)});
  return RecordBuilder::FixedLogger(f);
}
Bytes VelkorReport(const std::string& job, int joint, const std::string& employee, int year = 26, int month = 6,
                   int day = 14) {
  return FixedReport("QBX KE", kVelkorShown, job, joint, employee, year, month, day);
}

Bytes ControllerReport(const std::string& job, int joint, const std::string& employee) {
  ControllerFields f;
  f.equipmentText = kPraxonShown;
  f.head.jobNumber = job;
  f.head.jointNumber = joint;
  f.head.employee = employee;
  return RecordBuilder::Controller(f);
}

Bytes PackedReport(const std::string& job, int joint, const std::string& employee, int first = 6, int second = 14,
                   int year = 26, int dateOrder = 'M') {
  PackedLoggerFields f;
  f.equipmentText = kQuilletText;
  f.jobNumber = job;
  f.jointNumber = joint;
  f.employee = employee;
  f.firstDateByte = first;
  f.secondDateByte = second;
  f.year = year;
  f.hour = 7;
  f.minute = 8;
  f.second = 9;
  f.dateOrder = dateOrder;
  f.samples = WeldCurve(WeldCurveShape{.seed = static_cast<std::uint32_t>(joint)});
  return RecordBuilder::PackedLogger(f);
}

Bytes QuarnFileOf(const std::string& identifier, const std::string& raw, const std::vector<Bytes>& reports) {
  QuarnDownload d;
  d.identifier = identifier;
  d.equipmentText = raw;
  for (const Bytes& r : reports) d.records.push_back(JointDataOf(r));
  return BuildQuarnFile(d);
}

// The version file of a data-logger set: its identification block, then
// bytes that no report may receive.
Bytes QuilletVersion() {
  const std::string head = std::string("QBX WN0000") + std::string(1, '\0') + kQuilletText;
  Bytes version = Resized(Text(head), 52);
  version.insert(version.end(), 12, 0xEE);
  return version;
}

Bytes QuilletBlock() {
  return Resized(QuilletVersion(), 52);
}

// A hand-made data-logger record of `size` bytes: 4 March 2026 10:20:30,
// joint `joint`, job "J", empty texts and zero bytes, ending in `marker`.
Bytes HandRecord(std::size_t size, int joint, std::uint8_t marker) {
  Bytes r(size, 0);
  const std::uint8_t head[] = {3, 4, 26, 10, 20, 30, static_cast<std::uint8_t>(joint), 0, 'J'};
  std::copy(std::begin(head), std::end(head), r.begin());
  r.back() = marker;
  return r;
}

// A report as the extraction writes it: the identification block, zero
// bytes up to offset 100, the record.
Bytes ReportOf(const Bytes& identification52, const Bytes& record) {
  return Concat(Resized(Bytes(identification52.begin(), identification52.begin() + 52), 100), record);
}

// Answers the folder-name question, as proposed or with a name of its own.
class FolderNames final : public FolderNamePrompt {
 public:
  explicit FolderNames(std::optional<std::string> answer = std::nullopt) : answer_(std::move(answer)) {}
  std::string AskFolderName(const std::string& proposed) override {
    asked.push_back(proposed);
    return answer_ ? *answer_ : proposed;
  }
  Paths asked;

 private:
  std::optional<std::string> answer_;
};

class ExtractSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = fs::current_path();
    root = tmp.path() + "/reports/";
    profile.Seed(kSettingsSection, kKeyReportFolder, root);
  }
  void TearDown() override { fs::current_path(savedCwd_); }

  ExtractSession& Extract(const std::string& source, bool interactive = false, FolderNamePrompt* names = nullptr) {
    session_ = std::make_unique<ExtractSession>(source, interactive, reportFolder, prompts, clock, names);
    session_->Run();
    return *session_;
  }
  std::string Put(const std::string& name, const Bytes& bytes) { return tmp.Write(name, bytes); }
  // A data-logger set: data, index and (unless told otherwise) version file.
  std::string PutQuillet(const std::string& base, const std::string& dataExt, const std::string& indexExt,
                         const Bytes& data, const Bytes& index, bool withVersion = true) {
    Put(base + indexExt, index);
    if (withVersion) Put(base + ".v~~", QuilletVersion());
    return Put(base + dataExt, data);
  }
  // The names in a folder, sorted; none when it does not exist.
  static Paths Entries(const std::string& folder) {
    Paths names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::time_t ModifiedAt(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtime;
  }
  std::size_t FailureMessages() const {
    return static_cast<std::size_t>(std::count_if(prompts.shown.begin(), prompts.shown.end(),
                                                  [](const Prompt& p) { return p.caption == kCaption; }));
  }

  test::TempDir tmp;
  std::string root;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  ReportFolder reportFolder{profile, prompts};
  FixedClock clock{kNow};
  std::unique_ptr<ExtractSession> session_;

 private:
  fs::path savedCwd_;
  test::ScopedTimeZone zone_{kCentralEurope};
};

// --- A whole extraction -------------------------------------------------------------

TEST_F(ExtractSessionTest, ThreeJointsGiveThreeNumberedReportsInOneNewFolderAndTheSummary) {
  const std::vector<Bytes> reports = {VelkorReport("W-7731", 101, "E-1182"), VelkorReport("W-7731", 102, "E-1207"),
                                      VelkorReport("W-7800", 103, "E-1182")};
  const std::string source = Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, reports));
  FolderNames names;
  const ExtractSession& s = Extract(source, true, &names);

  EXPECT_EQ(names.asked, Paths{"Quarn 2026-03-05  14=07=09"});
  const std::string folder = root + "Quarn 2026-03-05  14=07=09/";
  EXPECT_EQ(s.FolderPath(), folder);
  const Paths expected = {folder + "0001 Velkor job W-7731 joint 101 by E-1182.wdx",
                          folder + "0002 Velkor job W-7731 joint 102 by E-1207.wdx",
                          folder + "0003 Velkor job W-7800 joint 103 by E-1182.wdx"};
  EXPECT_EQ(s.WrittenPaths(), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(test::ReadFileBytes(expected[i]), reports[i]) << i;
  EXPECT_EQ(Entries(folder).size(), 3u);
  EXPECT_EQ(Entries(root), Paths{"Quarn 2026-03-05  14=07=09"});
  EXPECT_EQ(s.StatusText(), expected.back());
  EXPECT_FALSE(s.Failed());
  EXPECT_TRUE(s.Ended());

  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "3 reports extracted in folder " + folder);
  EXPECT_TRUE(prompts.shown[0].caption.empty() || prompts.shown[0].caption == kApplicationTitle);
  EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::Ok);
}

TEST_F(ExtractSessionTest, EachFamilyHasItsJobLabelAndReportsAreByteIdentical) {
  const Bytes packed = PackedReport("4711", 12, "305");
  const Bytes packedData = JointDataOf(packed);
  // Without a version file: "QBX WN0000" and zero bytes.
  const Bytes defaultBlock = Resized(Text("QBX WN0000"), 52);

  // A request-protocol family: its identifier and header text; a data
  // logger set: the base name of its files and whether a version file lies
  // beside them.
  struct Case {
    const char* what;
    std::string identifier;  // empty for a data-logger set
    std::string headerText;
    std::string base;
    bool withVersion;
    std::string path;  // below the report folder
    Bytes report;
  };
  const Case cases[] = {
      {"QBX KE", "QBX KE", kVelkorRaw, "", false, "Quarn " + kStamp + "/0001 Velkor job W-7731 joint 101 by E-1182.wdx",
       FixedReport("QBX KE", kVelkorShown, "W-7731", 101, "E-1182")},
      {"QBX YF", "QBX YF", kOsmerinRaw, "", false,
       "Quarn " + kStamp + "/0001 Osmerin job F-3310 joint 102 by E-1207.wdx",
       FixedReport("QBX YF", kOsmerinShown, "F-3310", 102, "E-1207")},
      {"Zvk KE", "Zvk KE", kPraxonRaw, "", false,
       "Quarn " + kStamp + "/0001 Velkor (Praxon) job GM-2026-114 joint 31 by E-1182.wdx",
       ControllerReport("GM-2026/114", 31, "E-1182")},
      {"data-logger set", "", "", "Report", true, "Quillet " + kStamp + "/0001 Quillet job 4711 joint 12 by 305.wdx",
       packed},
      {"data-logger set without a version file", "", "", "Plain", false,
       "Quillet " + kStamp + "/0001 Quillet job 4711 joint 12 by 305.wdx", ReportOf(defaultBlock, packedData)},
  };
  for (const Case& c : cases) {
    fs::remove_all(root);
    prompts.shown.clear();
    const std::string source =
        c.identifier.empty() ? PutQuillet(c.base, ".dat", ".inx", packedData, U32s({1, 0xFFFFFFFF}), c.withVersion)
                             : Put("data.qn", QuarnFileOf(c.identifier, c.headerText, {c.report}));
    FolderNames names;
    const ExtractSession& s = Extract(source, false, &names);
    EXPECT_EQ(s.WrittenPaths(), Paths{root + c.path}) << c.what;
    EXPECT_EQ(test::ReadFileBytes(root + c.path), c.report) << c.what;
    // Silent: no folder-name question, no summary.
    EXPECT_TRUE(names.asked.empty()) << c.what;
    EXPECT_TRUE(prompts.shown.empty()) << c.what;
  }
}

TEST_F(ExtractSessionTest, ReportNamesReplaceTheSignsThatCannotStandInAFileName) {
  // Job A/B:C and an employee number holding each of \ * ? < > " |.
  const Bytes report = VelkorReport("A/B:C", 17, "x\\y*z?<>\"|");
  const ExtractSession& s = Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {report})));
  const std::string path = root + "Quarn " + kStamp + "/0001 Velkor job A-B=C joint 17 by x~y~z~~~~~.wdx";
  EXPECT_EQ(s.WrittenPaths(), Paths{path});
  EXPECT_EQ(test::ReadFileBytes(path), report);
}

TEST_F(ExtractSessionTest, ControlCharactersInRecordTextsBecomeTildesInNames) {
  // A line feed would split the one-path-a-line output; an escape
  // sequence would reach the terminal.
  const Bytes report = VelkorReport("J\n1\x1B[2J", 17, "E\x01\x1F\x7F");
  const ExtractSession& s = Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {report})));
  const std::string path = root + "Quarn " + kStamp + "/0001 Velkor job J~1~[2J joint 17 by E~~~.wdx";
  EXPECT_EQ(s.WrittenPaths(), Paths{path});
}

TEST_F(ExtractSessionTest, ReportsBesideExistingOnesGetTheNextFreeNumberAndNeverReplaceThem) {
  const Bytes a = VelkorReport("W-7731", 101, "E-1182");
  const Bytes b = VelkorReport("W-7731", 102, "E-1182");
  const std::string source = Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {a, b}));
  const std::string folder = root + "Quarn " + kStamp + "/";
  fs::create_directories(folder);
  const std::string n1 = folder + "0001 Velkor job W-7731 joint 101 by E-1182";
  const std::string n2 = folder + "0002 Velkor job W-7731 joint 102 by E-1182";
  const Bytes older = Text("an older report");
  const Bytes oldest = Text("the oldest report");
  tmp.Write("reports/Quarn " + kStamp + "/0001 Velkor job W-7731 joint 101 by E-1182.wdx", older);
  tmp.Write("reports/Quarn " + kStamp + "/0001 Velkor job W-7731 joint 101 by E-1182 (1).wdx", oldest);

  EXPECT_EQ(Extract(source).WrittenPaths(), (Paths{n1 + " (2).wdx", n2 + ".wdx"}));
  // The same download once more: every first choice is taken now.
  EXPECT_EQ(Extract(source).WrittenPaths(), (Paths{n1 + " (3).wdx", n2 + " (1).wdx"}));

  EXPECT_EQ(test::ReadFileBytes(n1 + ".wdx"), older);
  EXPECT_EQ(test::ReadFileBytes(n1 + " (1).wdx"), oldest);
  EXPECT_EQ(test::ReadFileBytes(n1 + " (2).wdx"), a);
  EXPECT_EQ(test::ReadFileBytes(n1 + " (3).wdx"), a);
  EXPECT_EQ(test::ReadFileBytes(n2 + ".wdx"), b);
  EXPECT_EQ(test::ReadFileBytes(n2 + " (1).wdx"), b);
  EXPECT_EQ(Entries(folder).size(), 6u);
}

// --- Folder names ----------------------------------------------------------------------

TEST_F(ExtractSessionTest, TheDownloadFolderIsNamedAfterTheKindOfFile) {
  const Bytes packedData = JointDataOf(PackedReport("4711", 12, "305"));
  const Bytes index = U32s({1, 0xFFFFFFFF});
  const Bytes quarn = QuarnFileOf("QBX KE", kVelkorRaw, {VelkorReport("W-7731", 101, "E-1182")});
  const struct {
    const char* what;
    std::string base;     // for a data-logger set; empty for a request-protocol file
    std::string dataExt;  // or the file name
    std::string indexExt;
    std::optional<std::string> folderNameFile;
    std::string expected;
  } cases[] = {
      {"a Report.dat set", "Report", ".dat", ".inx", std::nullopt, "Quillet " + kStamp},
      {"upper-case .DAT", "REPORT", ".DAT", ".inx", std::nullopt, "Quillet " + kStamp},
      {"an .rda set", "S1", ".rda", ".rin", std::string("Site 3: north\r\nsecond line"), "Site 3= north"},
      {"forbidden signs in the first line", "S2", ".rda", ".rin", std::string("A/B\\C*D?E<F>G\"H|I\n"),
       "A-B~C~D~E~F~G~H~I"},
      {"no folder-name file", "S3", ".rda", ".rin", std::nullopt, "Quillet " + kStamp},
      {"an empty first line", "S4", ".rda", ".rin", std::string("\r\nSite 4"), kStamp},
      {"a first line \".\"", "S5", ".rda", ".rin", std::string("."), kStamp},
      {"a first line \"..\"", "S6", ".rda", ".rin", std::string("..\r\n"), kStamp},
      {"slashes cannot lead out", "S7", ".rda", ".rin", std::string("../../etc"), "..-..-etc"},
      {"control characters in the first line", "S8", ".rda", ".rin", std::string("Site\t8\x1B[0m\x7F"), "Site~8~[0m~"},
      {"data.qn", "", "data.qn", "", std::nullopt, "Quarn " + kStamp},
      {"DATA.QN", "", "DATA.QN", "", std::nullopt, "Quarn " + kStamp},
      {"an old file name", "", "D105A1F3.045", "", std::nullopt, "Quarn 2005-10-01  15=30=45"},
      {"an old file name in lower case", "", "d105a1f3.045", "", std::nullopt, "Quarn 2005-10-01  15=30=45"},
      {"any other name", "", "download.bin", "", std::nullopt, kStamp},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    prompts.shown.clear();
    std::string source;
    if (c.base.empty()) {
      source = Put(c.dataExt, quarn);
    } else {
      source = PutQuillet(c.base, c.dataExt, c.indexExt, packedData, index);
      if (c.folderNameFile) Put(c.base + ".rtx", Text(*c.folderNameFile));
    }
    const ExtractSession& s = Extract(source);
    EXPECT_EQ(s.FolderName(), c.expected) << c.what;
    EXPECT_EQ(s.FolderPath(), root + c.expected + "/") << c.what;
    ASSERT_EQ(s.WrittenPaths().size(), 1u) << c.what;
    EXPECT_EQ(fs::path(s.WrittenPaths()[0]).parent_path().string(), root + c.expected) << c.what;
    // Nothing beside the one download folder, and nothing outside it.
    EXPECT_EQ(Entries(root), Paths{c.expected}) << c.what;
    EXPECT_TRUE(prompts.shown.empty()) << c.what;
  }
}

TEST_F(ExtractSessionTest, InteractiveExtractionAsksForTheFolderNameAndUsesTheAnswer) {
  const Bytes packed = PackedReport("4711", 12, "305");
  const std::string source = PutQuillet("Site3", ".rda", ".rin", JointDataOf(packed), U32s({1, 0xFFFFFFFF}));
  Put("Site3.rtx", Text("Site 3: north\r\n"));
  FolderNames names(std::string("Site 7"));
  const ExtractSession& s = Extract(source, true, &names);
  EXPECT_EQ(names.asked, Paths{"Site 3= north"});
  const std::string folder = root + "Site 7/";
  EXPECT_EQ(s.WrittenPaths(), Paths{folder + "0001 Quillet job 4711 joint 12 by 305.wdx"});
  EXPECT_EQ(Entries(root), Paths{"Site 7"});
  EXPECT_EQ(prompts.Texts(), Paths{"1 report extracted in folder " + folder});
}

TEST_F(ExtractSessionTest, ANameFromTheFolderNamePromptThatIsNotPlainIsNotTaken) {
  // The dialog never confirms such names; should one come back all the
  // same, the proposal stays and nothing is written outside the report
  // folder.
  const std::string source = Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {VelkorReport("W-7731", 101, "E-1182")}));
  for (const std::string answer : {"..", ".", "", "../outside", "a/b"}) {
    fs::remove_all(root);
    prompts.shown.clear();
    FolderNames names(answer);
    const ExtractSession& s = Extract(source, true, &names);
    EXPECT_EQ(s.FolderName(), "Quarn " + kStamp) << answer;
    EXPECT_EQ(s.WrittenPaths(), Paths{root + "Quarn " + kStamp + "/0001 Velkor job W-7731 joint 101 by E-1182.wdx"})
        << answer;
    EXPECT_EQ(Entries(root), Paths{"Quarn " + kStamp}) << answer;
    EXPECT_EQ(Entries(tmp.path()), (Paths{"data.qn", "reports"})) << answer;
  }
}

TEST_F(ExtractSessionTest, NamesAreWindows1252InTextsAndUtf8OnDisk) {
  const Bytes report = VelkorReport(
      "Nr\xB0"
      "5",
      101, "E-1182");
  FolderNames names(
      std::string("Lager Nr\xB0"
                  " 7"));
  const ExtractSession& s = Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {report})), true, &names);
  const std::string folder = root +
                             "Lager Nr\xC2\xB0"
                             " 7/";
  EXPECT_EQ(s.FolderName(),
            "Lager Nr\xB0"
            " 7");
  EXPECT_EQ(s.FolderPath(), folder);
  const std::string path = folder +
                           "0001 Velkor job Nr\xC2\xB0"
                           "5 joint 101 by E-1182.wdx";
  EXPECT_EQ(s.WrittenPaths(), Paths{path});
  EXPECT_EQ(test::ReadFileBytes(path), report);
  EXPECT_EQ(prompts.Texts(), Paths{"1 report extracted in folder " + root +
                                   "Lager Nr\xB0"
                                   " 7/"});
}

TEST(ExtractSessionNames, DateTimeFolderNameIsLocalDateTwoBlanksAndTimeWithEquals) {
  const char* saved = std::getenv("TZ");
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("TZ", kCentralEurope, 1);
  ::tzset();
  // 5 March 2024 14:07:09 (UTC+1) and 5 July 2024 14:07:09 (UTC+2).
  EXPECT_EQ(ExtractSession::DateTimeFolderName("Quarn ", Utc(2024, 3, 5, 13, 7, 9)), "Quarn 2024-03-05  14=07=09");
  EXPECT_EQ(ExtractSession::DateTimeFolderName("Quillet ", Utc(2024, 7, 5, 12, 7, 9)), "Quillet 2024-07-05  14=07=09");
  EXPECT_EQ(ExtractSession::DateTimeFolderName("", Utc(2025, 12, 31, 23, 30, 0)), "2026-01-01  00=30=00");
  if (old) {
    ::setenv("TZ", old->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(ExtractSessionNames, OldQuarnFileNamesEncodeTheirDateAndTime) {
  const struct {
    std::string path;
    std::optional<std::string> expected;
  } cases[] = {
      {"D105A1F3.045", "Quarn 2005-10-01  15=30=45"},
      {"/downloads/old/d105a1f3.045", "Quarn 2005-10-01  15=30=45"},
      // Month C = 12, day 9, hour N = 23; minute 5 and 5, second 59.
      {"D099C9N5.559", "Quarn 1999-12-09  23=55=59"},
      {"XD105A1F3.045", "Quarn 2005-10-01  15=30=45"},  // only the last 12 characters count
      {"105A1F3.045", std::nullopt},                    // shorter than 12
      {"X105A1F3.045", std::nullopt},
      {"D1O5A1F3.045", std::nullopt},  // a letter O among the year digits
      {"D105A1F3_045", std::nullopt},
      {"D105A1FX.045", std::nullopt},
      {"D105A1F3.04X", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractSession::OldQuarnFolderName(c.path), c.expected) << c.path;
}

// --- Dates and times ---------------------------------------------------------------

TEST(ExtractSessionNames, TwoDigitYearsLaterThanThisYearBelongToThePreviousCentury) {
  EXPECT_EQ(ExtractSession::FullYear(26, 2026), 2026);
  EXPECT_EQ(ExtractSession::FullYear(0, 2026), 2000);
  EXPECT_EQ(ExtractSession::FullYear(99, 2026), 1999);
  EXPECT_EQ(ExtractSession::FullYear(27, 2026), 1927);
  EXPECT_EQ(ExtractSession::FullYear(0, 2000), 2000);
  EXPECT_EQ(ExtractSession::FullYear(1, 2000), 1901);
}

TEST_F(ExtractSessionTest, YearsBefore1992AreRefusedAndTheReportIsDatedNow) {
  const struct {
    int year;
    std::time_t modified;
    std::optional<std::string> warning;
  } cases[] = {
      {26, Utc(2026, 6, 14, 7, 41, 7), std::nullopt},
      {99, Utc(1999, 6, 14, 7, 41, 7), std::nullopt},
      {27, kNow, "Invalid year in time stamp: 1927.  Using current system time."},
      {92, Utc(1992, 6, 14, 7, 41, 7), std::nullopt},
      {91, kNow, "Invalid year in time stamp: 1991.  Using current system time."},
  };
  std::vector<Bytes> reports;
  for (const auto& c : cases) reports.push_back(VelkorReport("W-7731", 100 + c.year, "E-1182", c.year));
  const ExtractSession& s = Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, reports)));

  ASSERT_EQ(s.WrittenPaths().size(), std::size(cases));
  Paths warnings;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ModifiedAt(s.WrittenPaths()[i]), cases[i].modified) << "year " << cases[i].year;
    EXPECT_EQ(test::ReadFileBytes(s.WrittenPaths()[i]), reports[i]) << "year " << cases[i].year;
    if (cases[i].warning) warnings.push_back(*cases[i].warning);
  }
  EXPECT_EQ(prompts.Texts(), warnings);
  for (const Prompt& p : prompts.shown) EXPECT_EQ(p.caption, kYearCaption);
  EXPECT_FALSE(s.Failed());
}

TEST_F(ExtractSessionTest, TheCenturyFollowsTheLocalYearOfNow) {
  // 31 December 2025 23:30 UTC is already 2026 here: 26 is this year.
  clock.Set(Utc(2025, 12, 31, 23, 30, 0));
  const ExtractSession& s =
      Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {VelkorReport("W-7731", 101, "E-1182", 26)})));
  ASSERT_EQ(s.WrittenPaths().size(), 1u);
  EXPECT_EQ(ModifiedAt(s.WrittenPaths()[0]), Utc(2026, 6, 14, 7, 41, 7));
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(s.FolderName(), "Quarn 2026-01-01  00=30=00");
}

TEST_F(ExtractSessionTest, AReportIsLastWrittenAtTheJointsLocalTime) {
  // Summer and winter time by the zone's rule for each date.
  const std::vector<Bytes> quarn = {VelkorReport("W-7731", 101, "E-1182", 26, 6, 14),
                                    VelkorReport("W-7731", 102, "E-1182", 26, 1, 20)};
  const ExtractSession& q = Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, quarn)));
  ASSERT_EQ(q.WrittenPaths().size(), 2u);
  EXPECT_EQ(ModifiedAt(q.WrittenPaths()[0]), Utc(2026, 6, 14, 7, 41, 7));
  EXPECT_EQ(ModifiedAt(q.WrittenPaths()[1]), Utc(2026, 1, 20, 8, 41, 7));

  // A data-logger record with date order "D": 25 and 12 are 25 December.
  const Bytes packed = PackedReport("4711", 12, "305", 25, 12, 25, 'D');
  const ExtractSession& l = Extract(PutQuillet("Report", ".dat", ".inx", JointDataOf(packed), U32s({1, 0xFFFFFFFF})));
  ASSERT_EQ(l.WrittenPaths().size(), 1u);
  EXPECT_EQ(ModifiedAt(l.WrittenPaths()[0]), Utc(2025, 12, 25, 6, 8, 9));
  EXPECT_EQ(test::ReadFileBytes(l.WrittenPaths()[0]), packed);
  EXPECT_TRUE(prompts.shown.empty());
}

// --- Record cutting --------------------------------------------------------------

TEST_F(ExtractSessionTest, DataLoggerRecordsAreCutAtTheIndexOffsets) {
  const Bytes block = QuilletBlock();
  const struct {
    const char* what;
    Bytes index;
    std::vector<Bytes> records;  // back to back in the data file
  } cases[] = {
      {"only the marker: one record, the whole file", U32s({1, 0xFFFFFFFF}), {HandRecord(500, 1, 0xA1)}},
      {"1, 120, 300 in 500 bytes",
       U32s({1, 120, 300, 0xFFFFFFFF}),
       {HandRecord(120, 1, 0xA1), HandRecord(180, 2, 0xA2), HandRecord(200, 3, 0xA3)}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    Bytes data;
    for (const Bytes& r : c.records) data = Concat(data, r);
    const ExtractSession& s = Extract(PutQuillet("Report", ".dat", ".inx", data, c.index));
    ASSERT_EQ(s.WrittenPaths().size(), c.records.size()) << c.what;
    for (std::size_t k = 0; k < c.records.size(); ++k) {
      EXPECT_EQ(test::ReadFileBytes(s.WrittenPaths()[k]), ReportOf(block, c.records[k])) << c.what << " " << k;
    }
    EXPECT_EQ(s.WrittenPaths()[0], root + "Quillet " + kStamp + "/0001 Quillet job J joint 1 by .wdx");
  }
}

TEST_F(ExtractSessionTest, EqualSizeRecordsUseTheWholeDataSize) {
  // Two controller records of 35000 bytes each: 70000 bytes of data, more
  // than its low 16 bits (4464) say.
  const std::vector<Bytes> reports = {Resized(ControllerReport("J-1", 31, "E-1182"), 35100),
                                      Resized(ControllerReport("J-1", 32, "E-1182"), 35100)};
  const ExtractSession& s = Extract(Put("data.qn", QuarnFileOf("Zvk KE", kPraxonRaw, reports)));
  ASSERT_EQ(s.WrittenPaths().size(), 2u);
  EXPECT_EQ(s.WrittenPaths()[1], root + "Quarn " + kStamp + "/0002 Velkor (Praxon) job J-1 joint 32 by E-1182.wdx");
  EXPECT_EQ(test::ReadFileBytes(s.WrittenPaths()[0]), reports[0]);
  EXPECT_EQ(test::ReadFileBytes(s.WrittenPaths()[1]), reports[1]);
}

TEST_F(ExtractSessionTest, RecordsOutsideTheDataFileAreRefusedAndEarlierReportsStay) {
  const Bytes a = Resized(VelkorReport("W-7731", 101, "E-1182"), 356);  // 256 bytes of data
  const Bytes b = Resized(VelkorReport("W-7731", 102, "E-1182"), 228);  // 128 bytes
  // Positions 0x4000, 0x4100, 0x4180 in an 80 + 12 + 384 = 476-byte file;
  // the third is moved back before the second, or past the end.
  Bytes backwards = QuarnFileOf("QBX KE", kVelkorRaw, {a, b});
  PutU32(backwards, 88, 0x4080);  // boundaries 92, 348, 220
  Bytes pastEnd = QuarnFileOf("QBX KE", kVelkorRaw, {a, b});
  PutU32(pastEnd, 88, 0x4200);  // boundaries 92, 348, 604

  // An equal-size file declaring 100000 bytes for its one record of 300.
  Bytes huge(80, 0);
  const std::string zvk = "Zvk KE0000";
  std::copy(zvk.begin(), zvk.end(), huge.begin());
  huge[52] = 1;  // N = 1, T = 0
  PutU32(huge, 56, 100000);
  huge = Concat(huge, JointDataOf(Resized(ControllerReport("J-1", 31, "E-1182"), 400)));

  const Bytes loggerData = Concat(HandRecord(300, 1, 0xA1), HandRecord(200, 2, 0xA2));
  const Bytes block = QuilletBlock();
  const struct {
    const char* what;
    bool quillet;
    Bytes file;           // the data.qn, or the data-logger data file
    Bytes index;          // data-logger sets only
    std::string message;  // after "Record K of '<path>' lies outside the data file "
    std::size_t recordNumber;
    std::vector<Bytes> kept;
  } cases[] = {
      {"positions going backwards", false, backwards, {}, "(bytes 348 to 220 of 476).", 2, {a}},
      {"a boundary past the end", false, pastEnd, {}, "(bytes 348 to 604 of 476).", 2, {a}},
      {"a record larger than the file", false, huge, {}, "(bytes 80 to 100080 of 380).", 1, {}},
      {"index offsets going backwards",
       true,
       loggerData,
       U32s({1, 300, 120, 0xFFFFFFFF}),
       "(bytes 300 to 120 of 500).",
       2,
       {ReportOf(block, HandRecord(300, 1, 0xA1))}},
      {"an index offset past the end", true, loggerData, U32s({1, 600, 0xFFFFFFFF}), "(bytes 0 to 600 of 500).", 1, {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    prompts.shown.clear();
    const std::string source =
        c.quillet ? PutQuillet("Report", ".dat", ".inx", c.file, c.index) : Put("data.qn", c.file);
    FolderNames names;
    const ExtractSession& s = Extract(source, true, &names);
    EXPECT_TRUE(s.Failed()) << c.what;
    ASSERT_EQ(s.WrittenPaths().size(), c.kept.size()) << c.what;
    for (std::size_t k = 0; k < c.kept.size(); ++k) {
      EXPECT_EQ(test::ReadFileBytes(s.WrittenPaths()[k]), c.kept[k]) << c.what;
    }
    // The message, and no summary after it.
    ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
    EXPECT_EQ(prompts.shown[0].text, "Record " + std::to_string(c.recordNumber) + " of '" + source +
                                         "' lies outside the data file " + c.message)
        << c.what;
    EXPECT_EQ(prompts.shown[0].caption, kCaption) << c.what;
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop) << c.what;
  }
}

// --- The step machine ------------------------------------------------------------

TEST_F(ExtractSessionTest, OneStepAndAtMostOneRecordPerTick) {
  const std::string source =
      Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw,
                                 {VelkorReport("W-7731", 101, "E-1182"), VelkorReport("W-7731", 102, "E-1182")}));
  ExtractSession s(source, false, reportFolder, prompts, clock);
  EXPECT_EQ(s.CurrentStep(), ExtractSession::kClassify);
  EXPECT_EQ(s.StatusText(), "");
  EXPECT_TRUE(s.Tick());
  EXPECT_EQ(s.CurrentStep(), ExtractSession::kOpenQuarn);
  EXPECT_TRUE(s.Tick());
  EXPECT_EQ(s.CurrentStep(), ExtractSession::kExtract);
  EXPECT_EQ(s.RecordCount(), 2u);
  EXPECT_EQ(s.RecordsDone(), 0u);
  EXPECT_TRUE(s.Tick());
  EXPECT_EQ(s.RecordsDone(), 1u);
  EXPECT_EQ(s.StatusText(), root + "Quarn " + kStamp + "/0001 Velkor job W-7731 joint 101 by E-1182.wdx");
  EXPECT_TRUE(s.Tick());
  EXPECT_EQ(s.RecordsDone(), 2u);
  EXPECT_EQ(s.StatusText(), root + "Quarn " + kStamp + "/0002 Velkor job W-7731 joint 102 by E-1182.wdx");
  EXPECT_TRUE(s.Tick());
  EXPECT_EQ(s.CurrentStep(), ExtractSession::kFinish);
  EXPECT_FALSE(s.Tick());
  EXPECT_TRUE(s.Ended());

  // A data-logger set opens in its own step.
  ExtractSession logger(PutQuillet("Report", ".dat", ".inx", HandRecord(100, 1, 0xA1), U32s({1, 0xFFFFFFFF})), false,
                        reportFolder, prompts, clock);
  EXPECT_TRUE(logger.Tick());
  EXPECT_EQ(logger.CurrentStep(), ExtractSession::kOpenQuillet);
}

TEST_F(ExtractSessionTest, AnIndexFileThatIsRefusedEndsTheExtractionAtOnce) {
  const std::string source = PutQuillet("Report", ".dat", ".inx", HandRecord(100, 1, 0xA1), U32s({0, 0xFFFFFFFF}));
  FolderNames names;
  ExtractSession s(source, true, reportFolder, prompts, clock, &names);
  EXPECT_TRUE(s.Tick());   // classify
  EXPECT_FALSE(s.Tick());  // the index is refused: nothing more
  EXPECT_TRUE(s.Ended());
  EXPECT_EQ(prompts.Texts(), Paths{"Incorrect data format in '" + tmp.File("Report.inx") + "'."});
  EXPECT_EQ(prompts.shown[0].caption, kCaption);
  EXPECT_TRUE(s.WrittenPaths().empty());
  EXPECT_TRUE(Entries(root).empty());
}

// --- Failures -----------------------------------------------------------------------

TEST_F(ExtractSessionTest, FilesThatCannotBeReadEndTheExtractionWithoutReportOrSummary) {
  const Bytes packedData = JointDataOf(PackedReport("4711", 12, "305"));
  const Bytes index = U32s({1, 0xFFFFFFFF});
  ControllerFields uzFields;
  uzFields.identifier = "Zvk UZ";
  // "Zvk UZ" with a consistent index table: a family the readers refuse.
  QuarnDownload uz;
  uz.identifier = "Zvk UZ";
  uz.records.push_back(JointDataOf(RecordBuilder::Controller(uzFields)));
  const Bytes uzFile = BuildQuarnFile(uz);

  const struct {
    const char* what;
    std::string source;
    std::vector<std::pair<std::string, Bytes>> files;
    std::string message;
  } cases[] = {
      {"a set without its index file",
       "A.dat",
       {{"A.dat", packedData}},
       "Could not open index file '" + tmp.File("A.inx") + "'.\nNo such file or directory"},
      {"an .rda set without its .rin",
       "B.rda",
       {{"B.rda", packedData}},
       "Could not open index file '" + tmp.File("B.rin") + "'.\nNo such file or directory"},
      {"a set without its data file",
       "C.dat",
       {{"C.inx", index}},
       "Could not open data file '" + tmp.File("C.dat") + "'.\nNo such file or directory"},
      {"a missing request-protocol file",
       "data.qn",
       {},
       "Could not open data file '" + tmp.File("data.qn") + "'.\nNo such file or directory"},
      {"a family the readers refuse",
       "uz.qn",
       {{"uz.qn", uzFile}},
       "Invalid data identifier in '" + tmp.File("uz.qn") + "'."},
      {"an index file given as a download",
       "D.inx",
       {{"D.inx", index}},
       "Could not read data status in '" + tmp.File("D.inx") + "'."},
  };
  for (const auto& c : cases) {
    prompts.shown.clear();
    for (const auto& [name, bytes] : c.files) Put(name, bytes);
    FolderNames names;
    const ExtractSession& s = Extract(tmp.File(c.source), true, &names);
    EXPECT_TRUE(s.Failed()) << c.what;
    EXPECT_TRUE(s.Ended()) << c.what;
    EXPECT_TRUE(s.WrittenPaths().empty()) << c.what;
    EXPECT_TRUE(Entries(root).empty()) << c.what;
    ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
    EXPECT_EQ(prompts.shown[0].text, c.message) << c.what;
    EXPECT_EQ(prompts.shown[0].caption, kCaption) << c.what;
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop) << c.what;
  }
}

TEST_F(ExtractSessionTest, SilentExtractionStillShowsFailures) {
  const ExtractSession& s = Extract(tmp.File("data.qn"));
  EXPECT_TRUE(s.Failed());
  EXPECT_EQ(prompts.Texts(),
            Paths{"Could not open data file '" + tmp.File("data.qn") + "'.\nNo such file or directory"});
}

TEST_F(ExtractSessionTest, ADownloadWithoutRecordsCreatesNoFolder) {
  const struct {
    const char* what;
    std::vector<Bytes> reports;
    std::string summary;
  } cases[] = {
      {"one joint", {VelkorReport("W-7731", 101, "E-1182")}, "1 report extracted in folder "},
      {"three joints",
       {VelkorReport("W-7731", 101, "E-1182"), VelkorReport("W-7731", 102, "E-1182"),
        VelkorReport("W-7731", 103, "E-1182")},
       "3 reports extracted in folder "},
      // N = 0, T = 4: the folder that would have held them is named all
      // the same.
      {"no joints", {}, "0 report extracted in folder "},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    prompts.shown.clear();
    const Bytes file = QuarnFileOf("QBX KE", kVelkorRaw, c.reports);
    if (c.reports.empty()) {
      ASSERT_EQ(file.size(), 84u);
      EXPECT_EQ(file[52] | file[53] << 8, 0);
      EXPECT_EQ(file[54] | file[55] << 8, 4);
    }
    FolderNames names(std::string("Batch"));
    const ExtractSession& s = Extract(Put("data.qn", file), true, &names);
    EXPECT_EQ(s.WrittenPaths().size(), c.reports.size()) << c.what;
    EXPECT_EQ(prompts.Texts(), Paths{c.summary + root + "Batch/"}) << c.what;
    EXPECT_EQ(fs::exists(root + "Batch"), !c.reports.empty()) << c.what;
    EXPECT_FALSE(s.Failed()) << c.what;
  }
}

TEST_F(ExtractSessionTest, AnEqualSizeFileWithoutRecordsWritesNothing) {
  const Bytes file = QuarnFileOf("Zvk KE", kPraxonRaw, {});
  ASSERT_EQ(file.size(), 80u);
  FolderNames names(std::string("Batch"));
  const ExtractSession& s = Extract(Put("data.qn", file), true, &names);
  EXPECT_TRUE(s.Ended());
  EXPECT_FALSE(s.Failed());
  EXPECT_TRUE(s.WrittenPaths().empty());
  EXPECT_FALSE(fs::exists(root + "Batch"));
  EXPECT_EQ(FailureMessages(), 0u);
}

TEST_F(ExtractSessionTest, TheReportFolderIsLookedUpOncePerExtraction) {
  const ExtractSession& s =
      Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw,
                                         {VelkorReport("W-7731", 101, "E-1182"), VelkorReport("W-7731", 102, "E-1182"),
                                          VelkorReport("W-7731", 103, "E-1182")})));
  EXPECT_EQ(s.WrittenPaths().size(), 3u);
  // Each look-up stores the setting once.
  EXPECT_EQ(profile.WriteCount(), 1);
  EXPECT_EQ(profile.GetProfileString(kSettingsSection, kKeyReportFolder, ""), root);
}

TEST_F(ExtractSessionTest, AnUnknownReportFolderEndsTheExtraction) {
  profile.Seed(kSettingsSection, kKeyReportFolder, "");
  FolderNames names;
  const ExtractSession& s =
      Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {VelkorReport("W-7731", 101, "E-1182")})), true, &names);
  EXPECT_TRUE(s.Failed());
  EXPECT_TRUE(s.WrittenPaths().empty());
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Could not get application report folder name.");
  EXPECT_EQ(prompts.shown[0].caption, kCaption);
  EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
}

TEST_F(ExtractSessionTest, ADownloadFolderThatCannotBeCreatedEndsTheExtraction) {
  // A file holds the download folder's name.
  fs::create_directories(root);
  const Bytes blocker = Text("not a folder");
  tmp.Write("reports/Quarn " + kStamp, blocker);
  FolderNames names;
  const ExtractSession& s =
      Extract(Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, {VelkorReport("W-7731", 101, "E-1182")})), true, &names);
  EXPECT_TRUE(s.Failed());
  EXPECT_TRUE(s.WrittenPaths().empty());
  ASSERT_EQ(prompts.shown.size(), 1u);
  const std::string start = "Could not create folder " + root + "Quarn " + kStamp + "/ to save reports.  Error code ";
  EXPECT_TRUE(prompts.shown[0].text.starts_with(start)) << prompts.shown[0].text;
  EXPECT_GT(prompts.shown[0].text.size(), start.size());
  EXPECT_EQ(prompts.shown[0].caption, kCaption);
  EXPECT_EQ(test::ReadFileBytes(root + "Quarn " + kStamp), blocker);
}

// Runs the extraction of `source` in a child process in which no file may
// grow past `limit` bytes (as a full disk refuses a write half-way), and
// answers "N done" or "N failed" with the count of reports written, then
// one line "CAPTION<tab>TEXT" for each message.
std::string ExtractUnderFileSizeLimit(const std::string& source, rlim_t limit, Profile& profile, const Clock& clock) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    test::RecordingPrompts childPrompts;
    ReportFolder childFolder(profile, childPrompts);
    ExtractSession s(source, false, childFolder, childPrompts, clock);
    s.Run();
    std::string out = std::to_string(s.RecordsDone()) + (s.Failed() ? " failed" : " done") + "\n";
    for (const Prompt& p : childPrompts.shown) out += p.caption + "\t" + p.text + "\n";
    const char* at = out.data();
    std::size_t left = out.size();
    while (left > 0) {
      const ssize_t put = ::write(pipeEnds[1], at, left);
      if (put <= 0) ::_exit(2);
      at += put;
      left -= static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, buffer + got);
  ::close(pipeEnds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return report;
}

TEST_F(ExtractSessionTest, AWriteErrorKeepsNoPartOfTheReportAndEarlierReportsStay) {
  // No file may grow past 4096 bytes: the small reports (400 bytes) fit,
  // the large one (8100) cannot, and the extraction stops there. The
  // message says how many records after it were never tried.
  const Bytes small = Resized(VelkorReport("W-7731", 101, "E-1182"), 400);
  const Bytes large = Resized(VelkorReport("W-7731", 102, "E-1182"), 8100);
  const Bytes third = Resized(VelkorReport("W-7731", 103, "E-1182"), 400);
  const Bytes fourth = Resized(VelkorReport("W-7731", 104, "E-1182"), 400);
  const struct {
    const char* what;
    std::vector<Bytes> records;
    std::string messageEnd;
  } cases[] = {
      {"the last record", {small, large}, "File too large. The report was not kept."},
      {"one record after it",
       {small, large, third},
       "File too large. The report was not kept. 1 record after it "
       "was not tried."},
      {"two records after it",
       {small, large, third, fourth},
       "File too large. The report was not kept. 2 records after it were not tried."},
  };
  for (const auto& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root);  // before the limit: the setting's folder exists
    const std::string source = Put("data.qn", QuarnFileOf("QBX KE", kVelkorRaw, c.records));
    std::istringstream lines(ExtractUnderFileSizeLimit(source, 4096, profile, clock));
    std::string first, message;
    std::getline(lines, first);
    std::getline(lines, message);
    EXPECT_EQ(first, "1 failed") << c.what;
    const std::string folder = root + "Quarn " + kStamp + "/";
    EXPECT_EQ(message, std::string(kCaption) + "\tCould not write output file " + folder +
                           "0002 Velkor job W-7731 joint 102 by E-1182.wdx: " + c.messageEnd)
        << c.what;
    std::string more;
    EXPECT_FALSE(std::getline(lines, more)) << c.what << ": no summary or other message: " << more;

    // The report written before stays whole; of the other nothing is left,
    // not even under a temporary name, and none after it was written.
    EXPECT_EQ(Entries(folder), Paths{"0001 Velkor job W-7731 joint 101 by E-1182.wdx"}) << c.what;
    EXPECT_EQ(test::ReadFileBytes(folder + "0001 Velkor job W-7731 joint 101 by E-1182.wdx"), small) << c.what;
  }
}

}  // namespace
}  // namespace kestrova
