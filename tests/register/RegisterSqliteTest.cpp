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
