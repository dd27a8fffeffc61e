// The procedure check in the register: each joint's verdict stored when
// it is added, the procedure chosen per job and folder, the filter on the
// verdict, and a register of the previous schema brought forward. The
// procedures are the test's own (a private XDG_CONFIG_HOME), so the
// verdicts follow from the numbers written here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "StoreKinds.h"
#include "register/PostgresDatabase.h"
#include "register/RegisterSchema.h"
#include "register/SqliteDatabase.h"
#include "report/RecordBuilder.h"
#include "support/ScopedEnv.h"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Heater surface 410-440 °F as the default, 430-450 °F as "strict".
std::string HeaterProcedure(int min, int max) {
  return "{\"title\": \"Test heater range\", \"source\": {\"document\": \"test\", \"edition\": \"1\", \"clause\": "
         "\"1\"}, \"quantities\": {\"heater_temperature\": {\"unit\": \"F\", \"min\": " +
         std::to_string(min) + ", \"max\": " + std::to_string(max) + "}}}";
}

std::vector<std::uint8_t> Joint(int number, const std::string& job, int heater) {
  ControllerFields f;
  f.head.jointNumber = number;
  f.head.jobNumber = job;
  f.actual.heaterTemperature = heater;
  f.target.heaterTemperature = heater;
  return RecordBuilder::Controller(f);
}

class RegisterCheck : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    const fs::path procedures = fs::path(dir.File("config")) / "kestrova" / "procedures";
    fs::create_directories(procedures);
    // The user's file of the default's name takes the shipped one's place.
    std::ofstream(procedures / "generic-pe-butt-fusion.json") << HeaterProcedure(410, 440);
    std::ofstream(procedures / "strict.json") << HeaterProcedure(430, 450);
    location = NewRegister(GetParam(), dir);
    ASSERT_FALSE(location.empty());
    store = Open();
    ASSERT_NE(store, nullptr);
  }
  std::unique_ptr<JointStore> Open() {
    int status = 0;
    std::string error;
    auto opened = OpenStore(GetParam(), location, identity, clock, status, error);
    EXPECT_EQ(status, 0) << error;
    return opened;
  }
  std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    return dir.Write("reports/" + relative, bytes);
  }
  ScanSummary Scan() {
    ScanSummary summary;
    EXPECT_EQ(store->Scan(reports, summary), 0) << store->LastError();
    return summary;
  }
  std::vector<JointEntry> All(JointFilter filter = {}, JointColumn sortBy = JointColumn::Joint) {
    JointQuery query;
    query.filter = std::move(filter);
    query.sortBy = sortBy;
    query.limit = 1000;
    std::vector<JointEntry> out;
    EXPECT_EQ(store->Query(query, out), 0) << store->LastError();
    return out;
  }
  const JointEntry* Numbered(const std::vector<JointEntry>& joints, int number) {
    for (const JointEntry& j : joints) {
      if (j.jointNumber == number) return &j;
    }
    ADD_FAILURE() << "no joint " << number;
    return nullptr;
  }
  static std::vector<int> Numbers(const std::vector<JointEntry>& joints) {
    std::vector<int> numbers;
    for (const JointEntry& j : joints) numbers.push_back(j.jointNumber.value_or(-1));
    return numbers;
  }
  std::string Verdict(int number) {
    const auto joints = All();
    const JointEntry* j = Numbered(joints, number);
    return j ? j->checkVerdict + " " + j->checkProcedure : "";
  }

  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
  std::string reports = dir.File("reports");
  FixedClock clock{TestNow()};
  StoreIdentity identity{"inspector", "bench-1"};
  std::string location;
  std::unique_ptr<JointStore> store;
};

TEST_P(RegisterCheck, EachJointAddedIsCheckedAndTheFilterKeepsOneVerdict) {
  Write("Day 1/a.wdx", Joint(1, "J-A", 427));
  Write("Day 1/b.wdx", Joint(2, "J-A", 460));
  Write("Day 1/c.wdx", Joint(3, "J-B", 405));
  Scan();
  const auto joints = All();
  ASSERT_EQ(joints.size(), 3u);
  EXPECT_EQ(Numbered(joints, 1)->checkVerdict, "PASS");
  EXPECT_EQ(Numbered(joints, 1)->checkProcedure, "generic-pe-butt-fusion");
  // Only the heater is in the procedure: the pass says it stood on one quantity.
  EXPECT_EQ(Numbered(joints, 1)->checkSentence, "Passed: 1 of 9 quantities checked");
  const JointEntry* hot = Numbered(joints, 2);
  EXPECT_EQ(hot->checkVerdict, "FAIL");
  // The sentence of the failing finding: the heater's value and the limit it broke.
  EXPECT_NE(hot->checkSentence.find("460"), std::string::npos) << hot->checkSentence;
  EXPECT_NE(hot->checkSentence.find("440"), std::string::npos) << hot->checkSentence;
  EXPECT_EQ(Numbered(joints, 3)->checkVerdict, "FAIL");
  EXPECT_NE(Numbered(joints, 3)->checkSentence.find("405"), std::string::npos);

  JointFilter fail;
  fail.check = "FAIL";
  EXPECT_EQ(Numbers(All(fail)), (std::vector<int>{2, 3}));
  JointFilter pass;
  pass.check = "PASS";
  pass.job = "j-a";
  EXPECT_EQ(Numbers(All(pass)), std::vector<int>{1});
  JointCounts counts;
  ASSERT_EQ(store->Count(fail, counts), 0) << store->LastError();
  EXPECT_EQ(counts.joints, 2);
  // A verdict text is a value, never SQL.
  JointFilter odd;
  odd.check = "FAIL' OR '1'='1";
  EXPECT_TRUE(All(odd).empty());
  // Sorted on the verdict, ties by the order they were added.
  EXPECT_EQ(Numbers(All({}, JointColumn::Check)), (std::vector<int>{2, 3, 1}));
}

TEST_P(RegisterCheck, ChoosingAJobsProcedureChecksExactlyThatJobAgain) {
  Write("Day 1/a.wdx", Joint(1, "J-A", 427));
  const std::string kept = Write("Day 1/b.wdx", Joint(2, "J-A", 440));
  Write("Day 1/c.wdx", Joint(3, "J-B", 427));
  Write("Day 2/d.wdx", Joint(4, "J-C", 427));
  Scan();

  RecheckSummary summary;
  ASSERT_EQ(store->SetProcedure(ProcedureScope::Job, "J-A", "strict", summary), 0) << store->LastError();
  EXPECT_EQ(summary.checked, 2);
  EXPECT_EQ(summary.kept, 0);
  EXPECT_EQ(Verdict(1), "FAIL strict");
  EXPECT_EQ(Verdict(2), "PASS strict");
  EXPECT_EQ(Verdict(3), "PASS generic-pe-butt-fusion");

  // The folder's choice reaches its joints whose job has none.
  ASSERT_EQ(store->SetProcedure(ProcedureScope::Folder, "Day 1", "strict", summary), 0) << store->LastError();
  EXPECT_EQ(summary.checked, 1);
  EXPECT_EQ(Verdict(3), "FAIL strict");
  EXPECT_EQ(Verdict(4), "PASS generic-pe-butt-fusion");

  // A file added later is checked against its job's choice at once.
  Write("Day 2/e.wdx", Joint(5, "J-A", 427));
  Scan();
  EXPECT_EQ(Verdict(5), "FAIL strict");

  std::vector<ProcedureChoice> choices;
  ASSERT_EQ(store->ProcedureChoices(choices), 0) << store->LastError();
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].scope, ProcedureScope::Job);
  EXPECT_EQ(choices[0].key, "J-A");
  EXPECT_EQ(choices[1].key, "Day 1");

  // Cleared: J-A's joints go back to their folder's procedure; the one
  // whose file is gone keeps its last verdict and says why.
  fs::remove(kept);
  ASSERT_EQ(store->SetProcedure(ProcedureScope::Folder, "Day 1", "", summary), 0) << store->LastError();
  ASSERT_EQ(store->SetProcedure(ProcedureScope::Job, "J-A", "", summary), 0) << store->LastError();
  EXPECT_EQ(summary.checked, 2);
  EXPECT_EQ(summary.kept, 1);
  EXPECT_EQ(Verdict(1), "PASS generic-pe-butt-fusion");
  EXPECT_EQ(Verdict(5), "PASS generic-pe-butt-fusion");
  const auto joints = All();
  const JointEntry* gone = Numbered(joints, 2);
  EXPECT_EQ(gone->checkVerdict + " " + gone->checkProcedure, "PASS strict");
  EXPECT_TRUE(gone->checkSentence.starts_with("Kept from the last check against \"strict\"")) << gone->checkSentence;
  EXPECT_NE(gone->checkSentence.find("generic-pe-butt-fusion"), std::string::npos) << gone->checkSentence;
  EXPECT_EQ(Verdict(3), "PASS generic-pe-butt-fusion");
}

TEST_P(RegisterCheck, AProcedureThatIsNotThereLeavesTheJointNotCheckedWithTheReason) {
  Write("Day 1/a.wdx", Joint(1, "J-A", 427));
  Scan();
  RecheckSummary summary;
  ASSERT_EQ(store->SetProcedure(ProcedureScope::Job, "J-A", "withdrawn", summary), 0) << store->LastError();
  const auto joints = All();
  ASSERT_EQ(joints.size(), 1u);
  EXPECT_EQ(joints[0].checkVerdict, "NOT CHECKED");
  EXPECT_EQ(joints[0].checkProcedure, "withdrawn");
  EXPECT_NE(joints[0].checkSentence.find("\"withdrawn\" is not in the procedure library"), std::string::npos)
      << joints[0].checkSentence;
  JointFilter notChecked;
  notChecked.check = "NOT CHECKED";
  EXPECT_EQ(All(notChecked).size(), 1u);

  // Written while the register is open, then chosen: the same store finds it.
  std::ofstream(fs::path(dir.File("config")) / "kestrova" / "procedures" / "withdrawn.json")
      << HeaterProcedure(400, 450);
  ASSERT_EQ(store->SetProcedure(ProcedureScope::Job, "J-A", "withdrawn", summary), 0) << store->LastError();
  EXPECT_EQ(Verdict(1), "PASS withdrawn");
}

// A register as the program of schema version 2 left it: its statements,
// one joint written with that version's columns.
TEST_P(RegisterCheck, ARegisterOfVersionTwoKeepsItsJointsAndTheNextScanChecksThem) {
  store.reset();
  const std::string path = Write("Day 1/a.wdx", Joint(7, "OLD-JOB", 460));
  const fs::path file(path);
  const auto size = static_cast<std::int64_t>(fs::file_size(file));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const std::string canonical = fs::canonical(file).string();
  {
    std::unique_ptr<SqlDatabase> db;
    std::string error;
    if (GetParam() == StoreKind::Sqlite) {
      std::unique_ptr<SqliteDatabase> sqlite;
      ASSERT_EQ(SqliteDatabase::Open(location, 1000, sqlite, error), 0) << error;
      db = std::move(sqlite);
    } else {
      std::unique_ptr<PostgresDatabase> postgres;
      ASSERT_EQ(PostgresDatabase::Open(location, postgres, error), 0) << error;
      db = std::move(postgres);
    }
    // The location was opened by SetUp at the current version; start anew.
    for (const char* table : {"joint_files", "joints", "register_schema", "joint_procedures"}) {
      db->Execute(std::string("DROP TABLE IF EXISTS ") + table);
    }
    if (GetParam() == StoreKind::Sqlite) {
      for (const TextIndex& index : TextIndexes()) db->Execute(std::string("DROP TABLE IF EXISTS ") + index.table);
    }
    ASSERT_EQ(PrepareRegisterSchema(*db, "test", error, 2), 0) << error;
    std::vector<SqlRow> rows;
    ASSERT_EQ(db->Run("SELECT version FROM register_schema", {}, &rows), 0);
    ASSERT_EQ(SqlInt(rows.at(0).at(0)), 2);
    ASSERT_EQ(db->Run("INSERT INTO joints (sha256, search_key, job_key, employee_key, machine_key, pipe_key, "
                      "folder_key, identifier, family, date_time, joint_number, job, employee, passport, machine_id, "
                      "machine_model, pipe, fusion_spec, status, simulation, samples, recording_length, path, folder, "
                      "file_count) VALUES ($1, $2, $3, '', '', '', $4, 'ZVK', 0, '2026-06-14 09:41:07', 7, $5, '', '', "
                      "'', '', '', '', 'Complete', 0, 0, 0, $6, $7, 1) RETURNING id",
                      {std::string(64, 'a'), std::string("old-job\n7"), std::string("old-job"), std::string("day 1"),
                       std::string("OLD-JOB"), canonical, std::string("Day 1")},
                      &rows),
              0)
        << db->LastError();
    const std::int64_t id = SqlInt(rows.back().at(0));
    ASSERT_EQ(db->Run("INSERT INTO joint_files (host, path, folder, size, mtime_ns, joint_id, user_name) VALUES ($1, "
                      "$2, $3, $4, $5, $6, $7)",
                      {identity.host, canonical, std::string("Day 1"), size, mtime, id, identity.user}),
              0)
        << db->LastError();
    if (GetParam() == StoreKind::Sqlite) {
      for (const TextIndex& index : TextIndexes()) {
        ASSERT_EQ(db->Execute(std::string("INSERT INTO ") + index.table + " (" + index.table + ") VALUES ('rebuild')"),
                  0);
      }
    }
  }
  store = Open();
  ASSERT_NE(store, nullptr);
  auto joints = All();
  ASSERT_EQ(joints.size(), 1u);
  EXPECT_EQ(joints[0].job, "OLD-JOB");
  EXPECT_EQ(joints[0].checkVerdict, "NOT CHECKED");
  EXPECT_TRUE(joints[0].checkSentence.starts_with("Not checked yet")) << joints[0].checkSentence;

  // Unchanged on disk, yet read once more to be checked: the same file,
  // now the joint of its true bytes (the old row's hash was made up).
  const ScanSummary summary = Scan();
  EXPECT_EQ(summary.read, 1);
  joints = All();
  ASSERT_EQ(joints.size(), 1u);
  EXPECT_EQ(joints[0].jointNumber, 7);
  EXPECT_EQ(joints[0].checkVerdict, "FAIL");
  EXPECT_EQ(Scan().read, 0);
  RecheckSummary rechecked;
  EXPECT_EQ(store->SetProcedure(ProcedureScope::Job, "OLD-JOB", "strict", rechecked), 0) << store->LastError();
  EXPECT_EQ(rechecked.checked, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, RegisterCheck, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), KindName);

}  // namespace
}  // namespace kestrova::test
