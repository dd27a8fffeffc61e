#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "register/SqlDatabase.h"

struct pg_conn;

namespace kestrova {

// One connection to a PostgreSQL server through libpq. Statements are
// prepared once per connection (named statements) and run with their
// parameters as texts; results come back as texts.
class PostgresDatabase final : public SqlDatabase {
 public:
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  // The connection string is a URL ("postgresql://...") or "key=value"
  // pairs, as libpq takes them; a password in it is never shown.
  static int Open(const std::string& connection, std::unique_ptr<PostgresDatabase>& out, std::string& error);

  SqlDialect Dialect() const override { return SqlDialect::Postgres; }
  using SqlDatabase::Run;
  int Run(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows) override;
  int Execute(const std::string& sql) override;
  bool LastFailureRetryable() const override { return m_retryable; }
  const std::string& LastError() const override { return m_error; }

 private:
  PostgresDatabase() = default;
  int Fail(const std::string& message, const char* sqlState);

  pg_conn* m_conn = nullptr;
  std::string m_shownConnection;
  std::string m_error;
  bool m_retryable = false;
  std::unordered_map<std::string, std::string> m_statements;  // text -> prepared name
  int m_nextStatement = 0;
};

// The connection string as a user may see it: its parts without the
// password ("host=/run/db port=5432 dbname=joints user=ana").
std::string ShownConnection(const std::string& connection);

}  // namespace kestrova
