#pragma once

#include <memory>
#include <string>

#include "register/SqlJointStore.h"

namespace kestrova {

// The register in one SQLite file: the default, for one user's machine.
// Several programs may use the file at once: readers never wait (WAL),
// writers wait for each other up to kBusyTimeoutMs.
class SqliteJointStore final : public SqlJointStore {
 public:
  static constexpr int kBusyTimeoutMs = 10000;

  // Opens or creates the file (and its folders) and migrates its schema.
  // A damaged file answers kStoreCorrupt (SetAsideDamagedRegister moves it
  // aside), a file of a newer program kStoreTooNew. The clock gives the
  // current year that the records' two-digit years are read against; it
  // must outlive the store (nullptr: the system's clock).
  static int Open(const std::string& path, const StoreIdentity& identity, std::unique_ptr<SqliteJointStore>& out,
                  std::string& error, const Clock* clock = nullptr);

  const std::string& Path() const { return m_path; }

 private:
  SqliteJointStore(std::unique_ptr<SqlDatabase> db, StoreIdentity identity, const Clock& clock, std::string path)
      : SqlJointStore(std::move(db), std::move(identity), clock), m_path(std::move(path)) {}
  std::string m_path;
};

}  // namespace kestrova
