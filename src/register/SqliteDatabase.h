#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "register/SqlDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova {

// One connection to a SQLite file. A damaged file (SQLite says "database
// disk image is malformed" or "file is not a database", at open or on any
// later statement) answers kStoreCorrupt with a message that names the
// file and says how to rebuild it.
class SqliteDatabase final : public SqlDatabase {
 public:
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens or creates the file (and its folders), in WAL mode, with foreign
  // keys on, waiting up to busyTimeoutMs for another process's write lock.
  static int Open(const std::string& path, int busyTimeoutMs, std::unique_ptr<SqliteDatabase>& out, std::string& error);

  SqlDialect Dialect() const override { return SqlDialect::Sqlite; }
  using SqlDatabase::Run;
  int Run(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows) override;
  int RunWithin(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows,
                std::int64_t budget) override;
  int Execute(const std::string& sql) override;
  bool LastFailureRetryable() const override { return false; }
  const std::string& LastError() const override { return m_error; }
  const std::string& Path() const { return m_path; }

 private:
  SqliteDatabase() = default;
  int Fail(int rc, const std::string& doing);
  sqlite3_stmt* Prepared(const std::string& sql, int& rc);

  sqlite3* m_db = nullptr;
  std::string m_path;
  std::string m_error;
  std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// kestrova_holds(TEXT, PART): 1 when PART is in TEXT, byte for byte, else
// 0 (NULL when either is NULL); every connection has it. It is instr()
// without the counting of characters up to the place found, which is
// most of instr's cost over a whole register.
inline constexpr const char* kSqliteHoldsFunction = "kestrova_holds";

// The message of a damaged register file, with what a user does about it.
std::string DamagedRegisterMessage(const std::string& path, const std::string& why);

}  // namespace kestrova
