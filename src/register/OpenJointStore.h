#pragma once

#include <memory>
#include <string>

#include "register/JointStore.h"

namespace kestrova {

// Who adds entries: the user's login name and this machine's host name.
struct StoreIdentity {
  std::string user;
  std::string host;
  static StoreIdentity OfThisProcess();
};

// "$XDG_DATA_HOME/kestrova/joints.sqlite" (default ~/.local/share/...).
std::string DefaultRegisterPath();

// Opens the register a location names: "" for the default SQLite file, a
// "postgresql://" or "postgres://" connection string (or "key=value"
// pairs with "dbname=") for a PostgreSQL server, otherwise the path of a
// SQLite file. The schema is created or migrated on open. On failure
// answers nullptr with status (kStoreCorrupt for a damaged SQLite file)
// and a message a user can act on.
struct OpenedStore {
  std::unique_ptr<JointStore> store;
  int status = 0;
  std::string error;
};
OpenedStore OpenJointStore(const std::string& location, const StoreIdentity& identity);

// Moves a damaged SQLite file (and its -wal and -shm files) aside, to
// PATH.damaged-YYYYMMDD-HHMMSS, so that the next open starts an empty
// register that a scan fills again; nothing is deleted. Answers 0 or a
// negative errno, with the new name in movedTo.
int SetAsideDamagedRegister(const std::string& path, std::string& movedTo);

// Profile key (section "Settings") of the register's location; "" or
// missing for the default SQLite file.
inline constexpr const char* kKeyRegisterDatabase = "Joint Register Database";

}  // namespace kestrova
