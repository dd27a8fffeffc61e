#include "StoreKinds.h"

#include <ctime>

#include "register/SqliteJointStore.h"

namespace kestrova::test {
namespace {}  // namespace

std::time_t TestNow() {
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 11;
  noon.tm_mday = 19;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

std::string NewRegister(StoreKind kind, const TempDir& dir) {
  if (kind == StoreKind::Sqlite) return dir.File("register/joints.sqlite");
  ADD_FAILURE() << "no such store";
  return {};
}

std::unique_ptr<JointStore> OpenStore(StoreKind kind, const std::string& location, const StoreIdentity& identity,
                                      const Clock& clock, int& status, std::string& error) {
  std::unique_ptr<SqliteJointStore> store;
  if (kind == StoreKind::Sqlite) status = SqliteJointStore::Open(location, identity, store, error, &clock);
  return store;
}

}  // namespace kestrova::test
