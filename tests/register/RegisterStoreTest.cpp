// The joint register's store cases, one table run against a SQLite file
// and against a PostgreSQL database. Every expected value is written from
// the fields the test gives its records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "StoreKinds.h"
#include "register/JointValues.h"
#include "register/SqlJointStore.h"
#include "report/RecordBuilder.h"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderA = "2026-06-13 0800";
constexpr const char* kFolderB = "2026-06-15 1000";

void SetTime(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The five joints of the filter and sort cases, each different in the
// field the cases look at. Folder A holds joints 1 and 2, folder B 13, 4, 5.
struct Joints {
  static std::vector<std::uint8_t> One() {
    ControllerFields f;
    f.head.jointNumber = 1;
    f.head.jobNumber = "ACME-100";
    f.head.employee = "E-1";
    f.head.machineId = "FM-1";
    f.head.month = 6, f.head.day = 13, f.head.hour = 8, f.head.minute = 0, f.head.second = 0;
    f.status = 0;
    return RecordBuilder::Controller(f);
  }
  static std::vector<std::uint8_t> Two() {
    ControllerFields f;
    f.identifier = std::string(kIdZvkUz);
    f.head.jointNumber = 2;
    f.head.jobNumber = "ACME-200";
    f.head.employee = "E-2";
    f.head.machineId = "FM-2";
    f.head.machineModel = "TX-28 6.5in\xFD";
    f.head.pipeSize = "10";
    f.head.month = 6, f.head.day = 14, f.head.hour = 9, f.head.minute = 0, f.head.second = 0;
    f.status = 1;
    return RecordBuilder::Controller(f);
  }
  static std::vector<std::uint8_t> Thirteen() {
    ControllerFields f;
    f.head.jointNumber = 13;
    f.head.jobNumber = "BETA-1";
    f.head.employee = "O'Brien";
    f.head.machineId = "FM-1 \"Q\"";
    f.passport = "EUSR-7777";
    f.head.month = 6, f.head.day = 15, f.head.hour = 10, f.head.minute = 0, f.head.second = 0;
    f.status = 10;
    return RecordBuilder::Controller(f);
  }
  static std::vector<std::uint8_t> Four() {
    FixedLoggerFields f;
    f.head.jointNumber = 4;
    f.head.jobNumber = "50%_off;x";
    f.head.employee = "E-4";
    f.head.machineId = "LG-9";
    f.head.month = 6, f.head.day = 14, f.head.hour = 11, f.head.minute = 0, f.head.second = 0;
    return RecordBuilder::FixedLogger(f);
  }
  static std::vector<std::uint8_t> Five() {
    PackedLoggerFields f;
    f.jointNumber = 5;
    f.jobNumber = "5000-offxx";
    f.firstDateByte = 6, f.secondDateByte = 16, f.hour = 12, f.minute = 0, f.second = 0;
    return RecordBuilder::PackedLogger(f);
  }
};

class JointStoreCases : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    location = NewRegister(GetParam(), dir);
    ASSERT_FALSE(location.empty());
    store = Open(identity);
    ASSERT_NE(store, nullptr);
    fs::create_directories(reports);
  }

  std::unique_ptr<JointStore> Open(const StoreIdentity& who) {
    int status = 0;
    std::string error;
    auto opened = OpenStore(GetParam(), location, who, clock, status, error);
    EXPECT_EQ(status, 0) << error;
    return opened;
  }

  std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    return dir.Write("reports/" + relative, bytes);
  }

  // The five joints, written as five files in two download folders.
  void WriteFive() {
    Write(std::string(kFolderA) + "/a1.wdx", Joints::One());
    Write(std::string(kFolderA) + "/a2.wdx", Joints::Two());
    Write(std::string(kFolderB) + "/b3.wdx", Joints::Thirteen());
    Write(std::string(kFolderB) + "/b4.wdx", Joints::Four());
    Write(std::string(kFolderB) + "/b5.wdx", Joints::Five());
  }

  ScanSummary Scan(JointStore& s) {
    ScanSummary summary;
    EXPECT_EQ(s.Scan(reports, summary), 0) << s.LastError();
    return summary;
  }
  ScanSummary Scan() { return Scan(*store); }

  std::vector<JointEntry> Page(const JointQuery& query) {
    std::vector<JointEntry> out;
    EXPECT_EQ(store->Query(query, out), 0) << store->LastError();
    return out;
  }
  std::vector<JointEntry> All(JointFilter filter = {}) {
    JointQuery query;
    query.filter = std::move(filter);
    query.sortBy = JointColumn::Joint;
    query.limit = 1000;
    return Page(query);
  }
  static std::vector<int> Numbers(const std::vector<JointEntry>& joints) {
    std::vector<int> numbers;
    for (const JointEntry& j : joints) numbers.push_back(j.jointNumber.value_or(-1));
    return numbers;
  }
  JointCounts Counts(const JointFilter& filter = {}) {
    JointCounts counts;
    EXPECT_EQ(store->Count(filter, counts), 0) << store->LastError();
    return counts;
  }

  TempDir dir;
  std::string reports = dir.File("reports");
  FixedClock clock{TestNow()};
  StoreIdentity identity{"inspector", "bench-1"};
  std::string location;
  std::unique_ptr<JointStore> store;
};

std::optional<double> ValueOf(const JointEntry& joint, std::string_view key) {
  const auto columns = JointValueColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].key == key) return i < joint.values.size() ? joint.values[i] : std::nullopt;
  }
  ADD_FAILURE() << "no value column " << key;
  return std::nullopt;
}

TEST_P(JointStoreCases, AddingAFolderListsEveryJointWithTheColumnsOfItsRecord) {
  WriteFive();
  const ScanSummary summary = Scan();
  EXPECT_EQ(summary.seen, 5);
  EXPECT_EQ(summary.read, 5);
  EXPECT_EQ(summary.unchanged, 0);
  EXPECT_EQ(summary.removed, 0);
  EXPECT_EQ(summary.unreadable, 0);

  const std::vector<JointEntry> joints = All();
  ASSERT_EQ(Numbers(joints), (std::vector<int>{1, 2, 4, 5, 13}));
  const JointEntry& one = joints[0];
  EXPECT_EQ(one.identifier, "Zvk KE");
  EXPECT_EQ(one.family, ReportFamily::Controller);
  EXPECT_EQ(one.dateTime, "2026-06-13 08:00:00");
  EXPECT_EQ(one.job, "ACME-100");
  EXPECT_EQ(one.employee, "E-1");
  EXPECT_EQ(one.machineId, "FM-1");
  EXPECT_EQ(one.machineModel, "T-412");
  EXPECT_EQ(one.passport, "EUSR-0042117");
  EXPECT_EQ(one.fusionSpec, "ASTM F2620");
  EXPECT_EQ(one.pipe, "8\"  DR 11");
  EXPECT_EQ(one.status, "Complete");
  EXPECT_EQ(one.statusCode, 0);
  EXPECT_FALSE(one.simulation);
  EXPECT_EQ(one.folder, kFolderA);
  EXPECT_EQ(one.path, fs::canonical(reports).string() + "/" + kFolderA + "/a1.wdx");
  EXPECT_EQ(one.fileCount, 1);
  EXPECT_EQ(one.sha256.size(), 64u);
  EXPECT_EQ(ValueOf(one, "target_heat_pressure"), 320.0);
  EXPECT_EQ(ValueOf(one, "actual_cool_time"), 662.0);

  // The 0xFD of a machine model is the report's ², in UTF-8.
  EXPECT_EQ(joints[1].machineModel, "TX-28 6.5in\xC2\xB2");
  EXPECT_EQ(joints[1].status, "Fail(Power)");
  EXPECT_EQ(joints[1].pipe, "10\"  DR 11");
  EXPECT_EQ(joints[1].identifier, "Zvk UZ");

  const JointEntry& four = joints[2];
  EXPECT_EQ(four.family, ReportFamily::LoggerFixed);
  EXPECT_EQ(four.status, "");
  EXPECT_EQ(four.statusCode, std::nullopt);
  EXPECT_EQ(four.job, "50%_off;x");
  EXPECT_EQ(four.dateTime, "2026-06-14 11:00:00");
  EXPECT_EQ(four.folder, kFolderB);

  const JointEntry& five = joints[3];
  EXPECT_EQ(five.family, ReportFamily::LoggerPacked);
  EXPECT_EQ(five.dateTime, "2026-06-16 12:00:00");
  EXPECT_EQ(five.machineId, "FM-0630");
  EXPECT_EQ(five.pipe, "12\"  SDR 11");

  EXPECT_EQ(joints[4].employee, "O'Brien");
  EXPECT_EQ(joints[4].status, "Fail(Heater)");

  const JointCounts counts = Counts();
  EXPECT_EQ(counts.joints, 5);
  EXPECT_EQ(counts.duplicates, 0);
  EXPECT_EQ(counts.unreadable, 0);
}

TEST_P(JointStoreCases, ARescanOfUnchangedFilesReadsNothingAndAChangedFileIsReadAgain) {
  WriteFive();
  Scan();
  const ScanSummary again = Scan();
  EXPECT_EQ(again.seen, 5);
  EXPECT_EQ(again.read, 0);
  EXPECT_EQ(again.unchanged, 5);
  EXPECT_EQ(Numbers(All()), (std::vector<int>{1, 2, 4, 5, 13}));

  // Other bytes under the same name, with another time.
  ControllerFields changed;
  changed.head.jointNumber = 1;
  changed.head.jobNumber = "ACME-101";
  const std::string path = Write(std::string(kFolderA) + "/a1.wdx", RecordBuilder::Controller(changed));
  SetTime(path, TestNow() - 3600);
  const ScanSummary after = Scan();
  EXPECT_EQ(after.read, 1);
  EXPECT_EQ(after.unchanged, 4);
  EXPECT_EQ(after.removed, 0);
  JointFilter old;
  old.job = "ACME-100";
  EXPECT_TRUE(All(old).empty()) << "the joint of the old bytes has no file left";
  JointFilter now;
  now.job = "ACME-101";
  EXPECT_EQ(Numbers(All(now)), std::vector<int>{1});
  EXPECT_EQ(Counts().joints, 5);
}

TEST_P(JointStoreCases, AFileGoneFromDiskLeavesTheRegister) {
  WriteFive();
  Scan();
  fs::remove(fs::path(reports) / kFolderB / "b4.wdx");
  const ScanSummary summary = Scan();
  EXPECT_EQ(summary.seen, 4);
  EXPECT_EQ(summary.removed, 1);
  EXPECT_EQ(Numbers(All()), (std::vector<int>{1, 2, 5, 13}));
  EXPECT_EQ(Counts().joints, 4);
}

TEST_P(JointStoreCases, TheSameBytesInTwoFoldersAreOneJointWithTwoFiles) {
  WriteFive();
  // The first day downloaded again into a later folder.
  Write("2026-06-20 0700/copy-of-a1.wdx", Joints::One());
  const ScanSummary summary = Scan();
  EXPECT_EQ(summary.seen, 6);
  const std::vector<JointEntry> joints = All();
  ASSERT_EQ(Numbers(joints), (std::vector<int>{1, 2, 4, 5, 13}));
  EXPECT_EQ(joints[0].fileCount, 2);
  // The first of its files by path, and that file's folder.
  EXPECT_EQ(joints[0].folder, kFolderA);
  EXPECT_EQ(joints[1].fileCount, 1);

  JointFilter duplicates;
  duplicates.duplicatesOnly = true;
  EXPECT_EQ(Numbers(All(duplicates)), std::vector<int>{1});
  const JointCounts counts = Counts();
  EXPECT_EQ(counts.joints, 5);
  EXPECT_EQ(counts.duplicates, 1);

  std::vector<FileEntry> files;
  ASSERT_EQ(store->FilesOf(joints[0].id, files), 0) << store->LastError();
  ASSERT_EQ(files.size(), 2u);
  const std::string root = fs::canonical(reports).string();
  EXPECT_EQ(files[0].path, root + "/" + kFolderA + "/a1.wdx");
  EXPECT_EQ(files[1].path, root + "/2026-06-20 0700/copy-of-a1.wdx");
  for (const FileEntry& f : files) {
    EXPECT_EQ(f.jointId, joints[0].id);
    EXPECT_EQ(f.user, "inspector");
    EXPECT_EQ(f.host, "bench-1");
    EXPECT_EQ(f.size, static_cast<std::int64_t>(Joints::One().size()));
  }

  // One copy gone: still the joint, now with one file, the other's folder.
  fs::remove(fs::path(reports) / kFolderA / "a1.wdx");
  Scan();
  const std::vector<JointEntry> after = All();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0].jointNumber, 1);
  EXPECT_EQ(after[0].fileCount, 1);
  EXPECT_EQ(after[0].folder, "2026-06-20 0700");
  EXPECT_EQ(Counts().duplicates, 0);
  JointFilter folder;
  folder.folder = "06-20";
  EXPECT_EQ(Numbers(All(folder)), std::vector<int>{1}) << "the folder filter follows the joint's first file";
}

struct FilterCase {
  const char* name;
  JointFilter filter;
  std::vector<int> joints;  // by joint number
};

JointFilter Text(std::string text) {
  JointFilter f;
  f.text = std::move(text);
  return f;
}
template <typename Field>
JointFilter With(Field JointFilter::*field, Field value) {
  JointFilter f;
  f.*field = std::move(value);
  return f;
}

TEST_P(JointStoreCases, EveryFilterKeepsTheJointsItNames) {
  WriteFive();
  Scan();
  JointFilter oneDay;
  oneDay.from = "2026-06-14";
  oneDay.to = "2026-06-14";
  JointFilter combined;
  combined.family = ReportFamily::Controller;
  combined.status = "fail";
  combined.from = "2026-06-15";
  const FilterCase cases[] = {
      {"no filter", {}, {1, 2, 4, 5, 13}},
      {"text in the job, any case", Text("acme"), {1, 2}},
      {"text in the passport", Text("7777"), {13}},
      {"text in the joint number", Text("13"), {13}},
      {"text in the machine id", Text("fm-1"), {1, 13}},
      {"text in the machine model", Text("6.5IN"), {2}},
      {"text in the operator", Text("o'bri"), {13}},
      {"job", With(&JointFilter::job, std::string("ACME-2")), {2}},
      {"joint", With(&JointFilter::joint, std::string("13")), {13}},
      {"a joint number is that joint, not every number holding its digits",
       With(&JointFilter::joint, std::string("1")),
       {1}},
      {"operator", With(&JointFilter::employee, std::string("e-4")), {4}},
      {"machine id", With(&JointFilter::machine, std::string("FM-1")), {1, 13}},
      {"machine model with the sign \xC2\xB2", With(&JointFilter::machine, std::string("in\xC2\xB2")), {2}},
      {"one day, both ends included", oneDay, {2, 4}},
      {"from a day", With(&JointFilter::from, std::string("2026-06-15")), {5, 13}},
      {"to a day", With(&JointFilter::to, std::string("2026-06-13")), {1}},
      {"family: controllers", With(&JointFilter::family, std::optional(ReportFamily::Controller)), {1, 2, 13}},
      {"family: fixed logger", With(&JointFilter::family, std::optional(ReportFamily::LoggerFixed)), {4}},
      {"family: packed logger", With(&JointFilter::family, std::optional(ReportFamily::LoggerPacked)), {5}},
      {"status: every failure", With(&JointFilter::status, std::string("Fail")), {2, 13}},
      {"status in any case", With(&JointFilter::status, std::string("complete")), {1}},
      {"status: one failure", With(&JointFilter::status, std::string("Fail(H")), {13}},
      {"status: only at its start", With(&JointFilter::status, std::string("Power")), {}},
      {"pipe", With(&JointFilter::pipe, std::string("10\"")), {2}},
      {"pipe of a packed record", With(&JointFilter::pipe, std::string("SDR")), {5}},
      {"download folder", With(&JointFilter::folder, std::string("06-15")), {4, 5, 13}},
      {"all at once", combined, {13}},
  };
  // The register looks for parts of texts in one of two ways (on SQLite,
  // the second when the first takes long): both must find the same.
  auto* sql = dynamic_cast<SqlJointStore*>(store.get());
  ASSERT_NE(sql, nullptr);
  for (const std::int64_t firstLook : {SqlJointStore::kFirstLookSteps, std::int64_t{0}}) {
    sql->SetFirstLookSteps(firstLook);
    for (const FilterCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (firstLook == 0 ? ", in the key index" : ""));
      EXPECT_EQ(Numbers(All(c.filter)), c.joints);
      EXPECT_EQ(Counts(c.filter).joints, static_cast<std::int64_t>(c.joints.size()));
    }
  }
}

TEST_P(JointStoreCases, FilterTextsMatchLiterallyNeverAsPatternsOrSql) {
  WriteFive();
  Scan();
  // Joint 4's job is 50%_off;x, joint 5's 5000-offxx: a LIKE pattern made
  // of the texts below would also find joint 5 (or everything).
  const FilterCase cases[] = {
      {"percent sign", Text("50%"), {4}},
      {"percent sign and underscore", Text("%_off"), {4}},
      {"underscore", Text("_off;"), {4}},
      {"underscore alone", Text("_"), {4}},
      {"percent sign alone", Text("%"), {4}},
      {"semicolon", Text("off;"), {4}},
      {"double quotes", Text("\"q\""), {13}},
      {"single quote", Text("'"), {13}},
      {"a backslash", Text("\\"), {}},
      // Joint 1's job and number, one after the other: in no one field.
      {"a line feed", Text("acme-100\n1"), {}},
      {"SQL", Text("'; DROP TABLE joints; --"), {}},
      {"SQL in a job", With(&JointFilter::job, std::string("x' OR '1'='1")), {}},
      {"status SQL", With(&JointFilter::status, std::string("%")), {}},
  };
  auto* sql = dynamic_cast<SqlJointStore*>(store.get());
  ASSERT_NE(sql, nullptr);
  for (const std::int64_t firstLook : {SqlJointStore::kFirstLookSteps, std::int64_t{0}}) {
    sql->SetFirstLookSteps(firstLook);
    for (const FilterCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (firstLook == 0 ? ", in the key index" : ""));
      EXPECT_EQ(Numbers(All(c.filter)), c.joints);
    }
  }
  EXPECT_EQ(Counts().joints, 5);

  JointFilter bad;
  bad.from = "2026-6-1' OR 1=1";
  std::vector<JointEntry> out;
  EXPECT_EQ(store->Query(JointQuery{bad}, out), -EINVAL);
  EXPECT_NE(store->LastError().find("is not a day"), std::string::npos) << store->LastError();
}

// Every way a filter text can be looked for (on PostgreSQL, one way three
// times): through the trigram indexes first, going down the sort index,
// in the key index.
struct SearchWay {
  const char* name;
  bool textIndex;
  std::int64_t firstLook;
};
constexpr SearchWay kSearchWays[] = {
    {"through the trigram indexes", true, SqlJointStore::kFirstLookSteps},
    {"down the sort index", false, SqlJointStore::kFirstLookSteps},
    {"in the key index", false, 0},
};

TEST_P(JointStoreCases, TextsThatTrigramsCouldGetWrongMatchExactlyAsAnyOtherText) {
  WriteFive();
  Scan();
  const FilterCase cases[] = {
      {"three characters", With(&JointFilter::employee, std::string("e-4")), {4}},
      {"three characters of the job, any case", With(&JointFilter::job, std::string("AcM")), {1, 2}},
      {"two characters", With(&JointFilter::job, std::string("-2")), {2}},
      {"two characters in three bytes", With(&JointFilter::machine, std::string("n\xC2\xB2")), {2}},
      {"three characters in four bytes", With(&JointFilter::machine, std::string("5in\xC2\xB2")), {2}},
      {"a double quote inside", Text("1 \"q"), {13}},
      {"double quotes only", Text("\"\"\""), {}},
      {"a double quote that would end an index query early", Text("\" OR \"e-"), {}},
      {"words of the index's queries", Text("fm-1 AND"), {}},
      {"an asterisk of the index's queries", Text("acme*"), {}},
      {"a blank", With(&JointFilter::machine, std::string("-1 \"")), {13}},
      {"two blanks", With(&JointFilter::pipe, std::string("10\"  dr")), {2}},
      {"a blank in a folder", With(&JointFilter::folder, std::string("06-15 10")), {4, 5, 13}},
      {"a hyphen and a quote", Text("o'brien"), {13}},
      {"capitals", With(&JointFilter::job, std::string("BETA-1")), {13}},
      // Joint 1's job is ACME-100 and its operator E-1: each trigram of
      // the text is in its search key, the text itself is not.
      {"trigrams of two fields", Text("acme-1e-1"), {}},
      {"trigrams out of order", With(&JointFilter::job, std::string("offxx5000")), {}},
      {"a NUL",
       Text(std::string("fm-\0"
                        "1",
                        5)),
       {}},
      {"percent sign and underscore", With(&JointFilter::job, std::string("%_off")), {4}},
      {"two texts at once",
       [] {
         JointFilter f = With(&JointFilter::job, std::string("acme"));
         f.employee = "e-2";
         return f;
       }(),
       {2}},
  };
  auto* sql = dynamic_cast<SqlJointStore*>(store.get());
  ASSERT_NE(sql, nullptr);
  for (const SearchWay& way : kSearchWays) {
    sql->SetTextIndex(way.textIndex);
    sql->SetFirstLookSteps(way.firstLook);
    for (const FilterCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + way.name);
      EXPECT_EQ(Numbers(All(c.filter)), c.joints);
      EXPECT_EQ(Counts(c.filter).joints, static_cast<std::int64_t>(c.joints.size()));
    }
  }
}

TEST_P(JointStoreCases, TheTrigramIndexesFollowChangedAndRemovedJoints) {
  WriteFive();
  Write("2026-06-20 0700/copy-of-a1.wdx", Joints::One());
  Scan();
  // Joint 13 written again under its name with another job, joint 4 gone,
  // and joint 1's first file gone, so that its folder is the later one.
  ControllerFields changed;
  changed.head.jointNumber = 13;
  changed.head.jobNumber = "GAMMA-9";
  const std::string path = Write(std::string(kFolderB) + "/b3.wdx", RecordBuilder::Controller(changed));
  SetTime(path, TestNow() - 3600);
  fs::remove(fs::path(reports) / kFolderB / "b4.wdx");
  fs::remove(fs::path(reports) / kFolderA / "a1.wdx");
  Scan();

  const FilterCase cases[] = {
      {"the new job", With(&JointFilter::job, std::string("gamma-9")), {13}},
      {"the new job in the search text", Text("amma"), {13}},
      {"the old job", With(&JointFilter::job, std::string("beta")), {}},
      {"the old operator", With(&JointFilter::employee, std::string("o'bri")), {}},
      {"the removed joint's job", With(&JointFilter::job, std::string("50%_off")), {}},
      {"the removed joint's operator", Text("e-4"), {}},
      {"the folder of the joint's one file now", With(&JointFilter::folder, std::string("06-20")), {1}},
      {"the folder it was in", With(&JointFilter::folder, std::string("06-13")), {2}},
      {"everything else as it was", With(&JointFilter::job, std::string("acme")), {1, 2}},
  };
  auto* sql = dynamic_cast<SqlJointStore*>(store.get());
  ASSERT_NE(sql, nullptr);
  for (const SearchWay& way : kSearchWays) {
    sql->SetTextIndex(way.textIndex);
    sql->SetFirstLookSteps(way.firstLook);
    for (const FilterCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + way.name);
      EXPECT_EQ(Numbers(All(c.filter)), c.joints);
      EXPECT_EQ(Counts(c.filter).joints, static_cast<std::int64_t>(c.joints.size()));
    }
  }

  // Emptied and filled again: the indexes with it.
  ASSERT_EQ(store->Clear(), 0) << store->LastError();
  sql->SetTextIndex(true);
  EXPECT_TRUE(All(With(&JointFilter::job, std::string("gamma"))).empty());
  Scan();
  EXPECT_EQ(Numbers(All(With(&JointFilter::job, std::string("gamma")))), std::vector<int>{13});
}

TEST_P(JointStoreCases, SortsByAnyColumnBothWaysWithTiesInTheOrderTheyWereAdded) {
  WriteFive();
  Scan();
  struct SortCase {
    JointColumn column;
    std::vector<int> ascending;  // descending is the reverse, ties too
  };
  const SortCase cases[] = {
      {JointColumn::Joint, {1, 2, 4, 5, 13}},
      {JointColumn::DateTime, {1, 2, 4, 13, 5}},
      // Byte order: digits before capitals.
      {JointColumn::Job, {4, 5, 1, 2, 13}},
      {JointColumn::Employee, {1, 2, 5, 4, 13}},
      {JointColumn::Machine, {5, 1, 13, 2, 4}},
      // The loggers have no status; they were added in the order 4, 5.
      {JointColumn::Status, {4, 5, 1, 13, 2}},
      {JointColumn::Family, {1, 2, 13, 5, 4}},
      {JointColumn::Folder, {1, 2, 13, 4, 5}},
      {JointColumn::Files, {1, 2, 13, 4, 5}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.column));
    JointQuery query;
    query.sortBy = c.column;
    EXPECT_EQ(Numbers(Page(query)), c.ascending);
    query.descending = true;
    EXPECT_EQ(Numbers(Page(query)), std::vector<int>(c.ascending.rbegin(), c.ascending.rend()));
  }
}

TEST_P(JointStoreCases, PagesAddUpToTheWholeListWithoutOverlap) {
  WriteFive();
  Scan();
  for (const bool descending : {false, true}) {
    JointQuery query;
    query.sortBy = JointColumn::Status;  // with ties
    query.descending = descending;
    query.limit = 1000;
    const std::vector<int> whole = Numbers(Page(query));
    ASSERT_EQ(whole.size(), 5u);
    std::vector<int> paged;
    query.limit = 2;
    for (query.offset = 0; query.offset < 8; query.offset += 2) {
      const std::vector<int> page = Numbers(Page(query));
      EXPECT_LE(page.size(), 2u);
      paged.insert(paged.end(), page.begin(), page.end());
    }
    EXPECT_EQ(paged, whole);
  }
}

TEST_P(JointStoreCases, FilesThatAreNoReportAreListedWithTheirReason) {
  WriteFive();
  Write("junk/empty.wdx", {});
  Write("junk/text.wdx", {'N', 'O', 'T', 'A', 'R', 'E', 'P', 'O', 'R', 'T'});
  Write("junk/short.WDX", {'Z', 'v', 'k'});
  Write("junk/notes.txt", {'h', 'i'});  // not a report file's name: not looked at
  // A report file's name in capitals is a report file.
  Write("junk/UPPER.WDX", Joints::Five());
  // Far too large to be a report: refused without being read (sparse).
  {
    const std::string big = (fs::path(reports) / "junk" / "huge.wdx").string();
    std::ofstream(big).put('x');
    fs::resize_file(big, 65u * 1024 * 1024);
  }
  // A FIFO named like a report is never opened, so the scan cannot hang.
  ASSERT_EQ(::mkfifo((fs::path(reports) / "junk" / "pipe.wdx").c_str(), 0644), 0);
  const bool root = ::geteuid() == 0;
  if (!root) {
    const std::string locked = Write("junk/locked.wdx", Joints::One());
    fs::permissions(locked, fs::perms::none);
  }

  const ScanSummary summary = Scan();
  const std::int64_t unreadable = root ? 4 : 5;
  EXPECT_EQ(summary.seen, 5 + 1 + unreadable);
  EXPECT_EQ(summary.unreadable, unreadable);
  EXPECT_EQ(Counts().unreadable, unreadable);
  EXPECT_EQ(Counts().joints, 5) << "UPPER.WDX holds joint 5's bytes";

  std::vector<FileEntry> files;
  ASSERT_EQ(store->Unreadable(files), 0) << store->LastError();
  std::vector<std::pair<std::string, std::string>> got;
  for (const FileEntry& f : files) {
    EXPECT_FALSE(f.jointId.has_value());
    EXPECT_EQ(f.host, "bench-1");
    got.emplace_back(fs::path(f.path).filename().string(), f.reason);
  }
  std::vector<std::pair<std::string, std::string>> expected = {
      {"empty.wdx", "The file is empty."},
      {"huge.wdx", "The file is larger than 64 MiB, far too large for a report"},
      {"short.WDX", "The file is too short to be a report (3 bytes)."},
      {"text.wdx", "Not a joint report: unknown report identifier \"NOTARE\"."},
  };
  if (!root) expected.insert(expected.begin() + 2, {"locked.wdx", "Permission denied"});
  EXPECT_EQ(got, expected);

  // Listed once, not read again while it stays the same.
  const ScanSummary again = Scan();
  EXPECT_EQ(again.read, root ? 0 : 1) << "only a file that could not be opened is tried again";
  EXPECT_EQ(again.unreadable, unreadable);
}

TEST_P(JointStoreCases, AScanOnOneHostNeverTouchesTheFilesOfAnother) {
  WriteFive();
  Scan();
  // The same folder seen from another machine (a share mounted there).
  auto other = Open(StoreIdentity{"ana", "bench-2"});
  ASSERT_NE(other, nullptr);
  const ScanSummary theirs = Scan(*other);
  EXPECT_EQ(theirs.read, 5) << "another host's files are its own";
  EXPECT_EQ(Counts().duplicates, 5);

  fs::remove(fs::path(reports) / kFolderA / "a1.wdx");
  const ScanSummary ours = Scan();
  EXPECT_EQ(ours.removed, 1);
  const std::vector<JointEntry> joints = All();
  ASSERT_EQ(Numbers(joints), (std::vector<int>{1, 2, 4, 5, 13}));
  EXPECT_EQ(joints[0].fileCount, 1);
  std::vector<FileEntry> files;
  ASSERT_EQ(store->FilesOf(joints[0].id, files), 0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].host, "bench-2");
  EXPECT_EQ(files[0].user, "ana");
}

TEST_P(JointStoreCases, SingleFilesAreAddedUnderTheirCanonicalPath) {
  WriteFive();
  Scan();
  ControllerFields f;
  f.head.jointNumber = 6;
  const std::string written = Write(std::string(kFolderB) + "/b6.wdx", RecordBuilder::Controller(f));
  const std::string roundabout = reports + "/" + kFolderA + "/../" + kFolderB + "/b6.wdx";
  ASSERT_EQ(store->AddFiles({roundabout}), 0) << store->LastError();
  JointFilter six;
  six.joint = "6";
  const std::vector<JointEntry> joints = All(six);
  ASSERT_EQ(joints.size(), 1u);
  EXPECT_EQ(joints[0].path, fs::canonical(written).string());
  EXPECT_EQ(joints[0].folder, kFolderB);
  // Known now: the next scan does not read it again.
  EXPECT_EQ(Scan().read, 0);
}

TEST_P(JointStoreCases, ALinkToAFolderAboveIsNotFollowedIntoALoop) {
  WriteFive();
  fs::create_directory_symlink(reports, fs::path(reports) / kFolderB / "back-up");
  const ScanSummary summary = Scan();
  EXPECT_EQ(summary.seen, 5);
  EXPECT_EQ(Counts().joints, 5);
  for (const JointEntry& j : All()) EXPECT_EQ(j.fileCount, 1);
}

TEST_P(JointStoreCases, ClearEmptiesTheRegisterAndAScanFillsItAgain) {
  WriteFive();
  Scan();
  ASSERT_EQ(store->Clear(), 0) << store->LastError();
  EXPECT_EQ(Counts().joints, 0);
  EXPECT_EQ(Scan().read, 5);
  EXPECT_EQ(Counts().joints, 5);
}

TEST_P(JointStoreCases, AScanOfAFolderThatIsNotThereFailsAndRemovesNothing) {
  WriteFive();
  Scan();
  ScanSummary summary;
  EXPECT_EQ(store->Scan(dir.File("nowhere"), summary), -ENOENT);
  EXPECT_NE(store->LastError().find("nowhere"), std::string::npos) << store->LastError();
  EXPECT_EQ(Counts().joints, 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, JointStoreCases, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), KindName);

}  // namespace
}  // namespace kestrova::test
