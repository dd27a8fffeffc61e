#include "register/SqliteJointStore.h"

#include "register/RegisterSchema.h"
#include "register/SqliteDatabase.h"

namespace kestrova {

const Clock& ClockOrSystem(const Clock* clock) {
  static const SystemClock system;
  return clock != nullptr ? *clock : system;
}

int SqliteJointStore::Open(const std::string& path, const StoreIdentity& identity,
                           std::unique_ptr<SqliteJointStore>& out, std::string& error, const Clock* clock) {
  std::unique_ptr<SqliteDatabase> db;
  if (int status = SqliteDatabase::Open(path, kBusyTimeoutMs, db, error); status != 0) return status;
  if (int status = PrepareRegisterSchema(*db, path, error); status != 0) return status;
  out.reset(new SqliteJointStore(std::move(db), identity, ClockOrSystem(clock), path));
  return 0;
}

}  // namespace kestrova
