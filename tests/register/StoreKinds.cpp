/*
 * Gives the register tests a fresh place to keep joints and opens it, with the store kind choosing
 * between a SQLite file and a PostgreSQL database. NewRegister returns the location that OpenStore
 * then takes; both branch on the kind, so a test must pass the same one to each. The PostgreSQL
 * server is shared by the tests of a process, and a global environment stops it after the last of
 * them.
 */
#include "StoreKinds.h"

#include <ctime>

#include "register/PostgresJointStore.h"
#include "register/SqliteJointStore.h"
#include "support/PrivatePostgres.h"

namespace kestrova::test {
namespace {

// Stops the server once every test of the process has run.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { PrivatePostgres::StopForThisProcess(); }
};
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

}  // namespace

std::time_t TestNow() {
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 11;
  noon.tm_mday = 19;
  noon.tm_hour = 12;
  // A value of -1 lets mktime work out whether daylight saving applies in the local zone.
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

std::string NewRegister(StoreKind kind, const TempDir& dir) {
  if (kind == StoreKind::Sqlite) return dir.File("register/joints.sqlite");
  PrivatePostgres& server = PrivatePostgres::ForThisProcess();
  if (!server.Ready()) {
    ADD_FAILURE() << "The tests' PostgreSQL server is not running: " << server.Error();
    return {};
  }
  std::string connection = server.NewDatabase();
  if (connection.empty()) ADD_FAILURE() << server.Error();
  return connection;
}

std::unique_ptr<JointStore> OpenStore(StoreKind kind, const std::string& location, const StoreIdentity& identity,
                                      const Clock& clock, int& status, std::string& error) {
  if (kind == StoreKind::Sqlite) {
    std::unique_ptr<SqliteJointStore> store;
    status = SqliteJointStore::Open(location, identity, store, error, &clock);
    return store;
  }
  std::unique_ptr<PostgresJointStore> store;
  status = PostgresJointStore::Open(location, identity, store, error, &clock);
  return store;
}

}  // namespace kestrova::test
