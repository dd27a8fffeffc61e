#pragma once

#include <memory>
#include <string>

#include "register/SqlJointStore.h"

namespace kestrova {

// The register on a PostgreSQL server, shared by a team: the same tables
// and statements as the SQLite file. Each file's row says which user on
// which host added it; a scan on one host never touches another's files.
class PostgresJointStore final : public SqlJointStore {
 public:
  // connection: "postgresql://user@host/db" or "host=... dbname=..."; the
  // password, if any, comes from libpq's own ~/.pgpass or PGPASSFILE, and
  // is never shown in a message. The schema is created or migrated under
  // an advisory lock, so two programs opening a new database at once
  // don't collide.
  static int Open(const std::string& connection, const StoreIdentity& identity,
                  std::unique_ptr<PostgresJointStore>& out, std::string& error, const Clock* clock = nullptr);

 private:
  using SqlJointStore::SqlJointStore;
};

}  // namespace kestrova
