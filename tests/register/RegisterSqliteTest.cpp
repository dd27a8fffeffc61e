// What only the SQLite file has: damage, set-aside and rebuild, its schema
// versions, and where it lives by default.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "StoreKinds.h"
#include "register/SqliteJointStore.h"
#include "report/RecordBuilder.h"
#include "support/ScopedEnv.h"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

class SqliteRegister : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(reports + "/2026-06-14 0941");
    for (int joint = 1; joint <= 40; ++joint) {
      ControllerFields f;
      f.head.jointNumber = joint;
      f.head.jobNumber = "JOB-" + std::to_string(joint);
      const auto bytes = RecordBuilder::Controller(f);
      std::ofstream(reports + "/2026-06-14 0941/j" + std::to_string(joint) + ".wdx", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }

  int Open(std::unique_ptr<SqliteJointStore>& store, std::string& error) {
    return SqliteJointStore::Open(path, identity, store, error, &clock);
  }
  std::int64_t JointsAfterScan(SqliteJointStore& store) {
    ScanSummary summary;
    EXPECT_EQ(store.Scan(reports, summary), 0) << store.LastError();
    JointCounts counts;
    EXPECT_EQ(store.Count({}, counts), 0) << store.LastError();
    return counts.joints;
  }
  // Runs SQL on the file directly, as another program (or an older one) would.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }

  // The first column of the first row of a query on the file, as text.
  std::string Value(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  }
  std::vector<int> JointsOfJob(SqliteJointStore& store, const std::string& job) {
    JointQuery query;
    query.filter.job = job;
    query.sortBy = JointColumn::Joint;
    query.limit = 1000;
    std::vector<JointEntry> joints;
    EXPECT_EQ(store.Query(query, joints), 0) << store.LastError();
    std::vector<int> numbers;
    for (const JointEntry& j : joints) numbers.push_back(j.jointNumber.value_or(-1));
    return numbers;
  }

  TempDir dir;
  std::string reports = dir.File("reports");
  std::string path = dir.File("data/kestrova/joints.sqlite");
  FixedClock clock{TestNow()};
  StoreIdentity identity{"inspector", "bench-1"};
};

void Overwrite(const std::string& path, std::size_t from, std::size_t count) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(from));
  for (std::size_t i = 0; i < count; ++i) file.put(static_cast<char>((i * 37 + 11) & 0xFF));
}

TEST_F(SqliteRegister, AFileThatIsNoDatabaseIsReportedDamagedThenSetAsideAndRebuiltFromTheReports) {
  {
    std::unique_ptr<SqliteJointStore> store;
    std::string error;
    ASSERT_EQ(Open(store, error), 0) << error;
    EXPECT_EQ(JointsAfterScan(*store), 40);
  }
  fs::remove(path + "-wal");
  fs::remove(path + "-shm");
  Overwrite(path, 0, 4096);

  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  EXPECT_EQ(Open(store, error), kStoreCorrupt);
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(error, "The joint register " + path +
                       " is damaged (file is not a database). Rebuild it from the report folder: kestrova-cli joints "
                       "scan --rebuild");

  std::string movedTo;
  ASSERT_EQ(SetAsideDamagedRegister(path, movedTo), 0);
  EXPECT_TRUE(movedTo.starts_with(path + ".damaged-")) << movedTo;
  EXPECT_TRUE(fs::exists(movedTo));
  EXPECT_FALSE(fs::exists(path));

  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(JointsAfterScan(*store), 40);
}

TEST_F(SqliteRegister, DamageFoundAfterTheFileOpenedIsReportedDamagedToo) {
  {
    std::unique_ptr<SqliteJointStore> store;
    std::string error;
    ASSERT_EQ(Open(store, error), 0) << error;
    EXPECT_EQ(JointsAfterScan(*store), 40);
  }
  fs::remove(path + "-wal");
  fs::remove(path + "-shm");
  // Keep the header and the schema page, ruin the tables' pages.
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  ASSERT_GT(size, 8192u);
  Overwrite(path, 4096, size - 4096);

  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  int status = Open(store, error);
  if (status == 0) {
    std::vector<JointEntry> joints;
    JointQuery all;
    all.limit = 1000;
    status = store->Query(all, joints);
    if (status == 0) {
      ScanSummary summary;
      status = store->Scan(reports, summary);
    }
    error = store->LastError();
  }
  EXPECT_EQ(status, kStoreCorrupt);
  EXPECT_NE(error.find("The joint register " + path + " is damaged ("), std::string::npos) << error;
  EXPECT_NE(error.find("kestrova-cli joints scan --rebuild"), std::string::npos) << error;
}

TEST_F(SqliteRegister, SetAsideMovesTheWriteAheadLogWithTheFile) {
  fs::create_directories(fs::path(path).parent_path());
  for (const char* suffix : {"", "-wal", "-shm"}) std::ofstream(path + suffix) << "x";
  std::string movedTo;
  ASSERT_EQ(SetAsideDamagedRegister(path, movedTo), 0);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_TRUE(fs::exists(movedTo + suffix)) << suffix;
    EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
  }
  // A second damaged file within the same second does not replace the first.
  std::ofstream(path) << "y";
  std::string second;
  ASSERT_EQ(SetAsideDamagedRegister(path, second), 0);
  EXPECT_NE(second, movedTo);
  EXPECT_TRUE(fs::exists(movedTo));
  EXPECT_EQ(SetAsideDamagedRegister(path, second), -ENOENT);
}

TEST_F(SqliteRegister, AnEmptyFileOfVersionZeroIsMigratedAndFilled) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path).close();  // zero bytes: SQLite's empty database
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(JointsAfterScan(*store), 40);
  store.reset();
  // Opened again: already at its version, the joints still there.
  ASSERT_EQ(Open(store, error), 0) << error;
  JointCounts counts;
  ASSERT_EQ(store->Count({}, counts), 0);
  EXPECT_EQ(counts.joints, 40);
}

TEST_F(SqliteRegister, AVersionZeroMarkWithoutTablesIsMigrated) {
  fs::create_directories(fs::path(path).parent_path());
  Sql("CREATE TABLE register_schema (version INTEGER NOT NULL); INSERT INTO register_schema VALUES (0);");
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(JointsAfterScan(*store), 40);
}

TEST_F(SqliteRegister, AFileOfANewerProgramIsRefusedAndLeftAsItIs) {
  {
    std::unique_ptr<SqliteJointStore> store;
    std::string error;
    ASSERT_EQ(Open(store, error), 0) << error;
  }
  Sql("UPDATE register_schema SET version = 99");
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  EXPECT_EQ(Open(store, error), kStoreTooNew);
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// The tables of the trigram indexes, which a file of schema version 1 does
// not have.
constexpr const char* kTextIndexTables[] = {"joints_search_text",  "joints_job_text",  "joints_employee_text",
                                            "joints_machine_text", "joints_pipe_text", "joints_folder_text"};

TEST_F(SqliteRegister, AFileOfVersionOneGetsTrigramIndexesFilledWithItsJoints) {
  {
    std::unique_ptr<SqliteJointStore> store;
    std::string error;
    ASSERT_EQ(Open(store, error), 0) << error;
    EXPECT_EQ(JointsAfterScan(*store), 40);
  }
  // Taken back to what the program of version 1 made: this schema without
  // the trigram indexes and without the procedure check.
  std::string back =
      "BEGIN; DROP INDEX joints_check; DROP INDEX joints_check_date; DROP TABLE joint_procedures; ALTER TABLE joints "
      "DROP COLUMN check_verdict; ALTER TABLE joints DROP COLUMN check_procedure; ALTER TABLE joints DROP COLUMN "
      "check_sentence;";
  for (const char* table : kTextIndexTables) back += std::string(" DROP TABLE ") + table + ";";
  back += " UPDATE register_schema SET version = 1; COMMIT;";
  Sql(back);
  ASSERT_EQ(Value("SELECT count(*) FROM sqlite_schema WHERE name LIKE '%_text%'"), "0");

  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(Value("SELECT version FROM register_schema"), "3");
  // Found through the index, which holds the joints that were there.
  store->SetFirstLookSteps(0);
  EXPECT_EQ(JointsOfJob(*store, "job-12"), std::vector<int>{12});
  EXPECT_EQ(JointsOfJob(*store, "OB-4"), (std::vector<int>{4, 40}));
  EXPECT_EQ(Value("SELECT count(*) FROM joints_job_text WHERE joints_job_text MATCH '\"b-3\"'"), "11");
  EXPECT_EQ(Value("SELECT count(*) FROM joints_folder_text WHERE joints_folder_text MATCH '\"941\"'"), "40");
}

TEST_F(SqliteRegister, AFilterTextGoesThroughTheTrigramIndexAndTheExactConditionDecides) {
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(JointsAfterScan(*store), 40);
  store.reset();
  // The job index emptied behind the program's back: a job text of three
  // characters or more now finds nothing, so it was looked for there;
  // a shorter one is looked for without it.
  Sql("INSERT INTO joints_job_text (joints_job_text) VALUES ('delete-all')");
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(JointsOfJob(*store, "job-12"), std::vector<int>{});
  EXPECT_EQ(JointsOfJob(*store, "-7"), std::vector<int>{7});
  store->SetTextIndex(false);
  EXPECT_EQ(JointsOfJob(*store, "job-12"), std::vector<int>{12});
}

TEST_F(SqliteRegister, TextsThatAreNoUtf8MatchTheirBytesAsBefore) {
  // A machine model of "6.5in" and the sign ², two bytes in UTF-8.
  ControllerFields f;
  f.head.jointNumber = 41;
  f.head.machineModel = "TX-28 6.5in\xFD";
  const auto bytes = RecordBuilder::Controller(f);
  std::ofstream(reports + "/2026-06-14 0941/j41.wdx", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_EQ(JointsAfterScan(*store), 41);
  struct Case {
    const char* machine;
    std::vector<int> joints;
  };
  const Case cases[] = {
      {"6.5in\xC2", {41}},  // the first byte of ²
      {"n\xB2", {}},        // the second without the first
      {"\xFF\xFE\xFD", {}},
  };
  for (const bool textIndex : {true, false}) {
    store->SetTextIndex(textIndex);
    store->SetFirstLookSteps(textIndex ? SqliteJointStore::kFirstLookSteps : 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.machine) + (textIndex ? "" : ", in the key index"));
      JointQuery query;
      query.filter.machine = c.machine;
      std::vector<JointEntry> joints;
      ASSERT_EQ(store->Query(query, joints), 0) << store->LastError();
      std::vector<int> numbers;
      for (const JointEntry& j : joints) numbers.push_back(j.jointNumber.value_or(-1));
      EXPECT_EQ(numbers, c.joints);
    }
  }
}

TEST_F(SqliteRegister, TheFileIsInWalModeWithItsFolderMade) {
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  ASSERT_EQ(Open(store, error), 0) << error;
  EXPECT_TRUE(fs::is_regular_file(path));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST(RegisterLocation, TheDefaultFileIsUnderTheUsersDataFolder) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data/");
    EXPECT_EQ(DefaultRegisterPath(), "/srv/data/kestrova/joints.sqlite");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/ana");
    EXPECT_EQ(DefaultRegisterPath(), "/home/ana/.local/share/kestrova/joints.sqlite");
  }
  {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv home("HOME", "/home/ana");
    EXPECT_EQ(DefaultRegisterPath(), "/home/ana/.local/share/kestrova/joints.sqlite");
  }
}

TEST(RegisterLocation, ALocationNamesTheStoreItOpens) {
  TempDir dir;
  const StoreIdentity who{"inspector", "bench-1"};
  OpenedStore file = OpenJointStore(dir.File("a/b/joints.sqlite"), who);
  EXPECT_EQ(file.status, 0) << file.error;
  EXPECT_NE(dynamic_cast<SqliteJointStore*>(file.store.get()), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir.File("a/b/joints.sqlite")));

  // A connection string goes to PostgreSQL; a password in it is never shown.
  OpenedStore server = OpenJointStore("postgresql://ana:s3cret-pw@/joints?host=" + dir.File("no-server-here"), who);
  EXPECT_NE(server.status, 0);
  EXPECT_EQ(server.store, nullptr);
  EXPECT_NE(server.error.find("dbname=joints"), std::string::npos) << server.error;
  EXPECT_EQ(server.error.find("s3cret-pw"), std::string::npos) << server.error;
}

TEST(RegisterIdentity, ThisProcessIsNamedByItsUserAndHost) {
  const StoreIdentity who = StoreIdentity::OfThisProcess();
  EXPECT_FALSE(who.user.empty());
  EXPECT_FALSE(who.host.empty());
}

}  // namespace
}  // namespace kestrova::test
