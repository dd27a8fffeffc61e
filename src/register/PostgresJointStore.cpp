#include "register/PostgresJointStore.h"

#include "register/PostgresDatabase.h"
#include "register/RegisterSchema.h"

namespace kestrova {

int PostgresJointStore::Open(const std::string& connection, const StoreIdentity& identity,
                             std::unique_ptr<PostgresJointStore>& out, std::string& error, const Clock* clock) {
  std::unique_ptr<PostgresDatabase> db;
  if (int status = PostgresDatabase::Open(connection, db, error); status != 0) return status;
  if (int status = PrepareRegisterSchema(*db, ShownConnection(connection), error); status != 0) return status;
  out.reset(new PostgresJointStore(std::move(db), identity, ClockOrSystem(clock)));
  return 0;
}

}  // namespace kestrova
