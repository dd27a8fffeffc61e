#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrova {

// What the register's queries need from a database connection, so that
// the SQLite file and the PostgreSQL server run the very same statements.
//
// Statements are written once, with numbered placeholders $1..$n; every
// value travels as a bound parameter, never inside the statement's text.
// A connection prepares each statement text the first time it sees it and
// reuses it after that.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

// Column readers that accept what either database gives back (SQLite its
// own types, PostgreSQL texts): a missing or malformed value is 0 or "".
std::int64_t SqlInt(const SqlValue& value);
std::optional<std::int64_t> SqlOptionalInt(const SqlValue& value);
double SqlDouble(const SqlValue& value);
std::optional<double> SqlOptionalDouble(const SqlValue& value);
std::string SqlText(const SqlValue& value);
bool SqlIsNull(const SqlValue& value);

enum class SqlDialect { Sqlite, Postgres };

// A statement stopped by RunWithin's budget (not an error of the register).
inline constexpr int kSqlOverBudget = -1100;

// Every method answers 0 or a negative status (register/JointStore.h);
// LastError() holds the database's message of the last failure.
class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  virtual SqlDialect Dialect() const = 0;
  // One statement; its rows, if any, are appended to *rows.
  virtual int Run(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows = nullptr) = 0;
  int Run(const std::string& sql, std::initializer_list<SqlValue> params, std::vector<SqlRow>* rows = nullptr) {
    return Run(sql, std::span<const SqlValue>(params.begin(), params.size()), rows);
  }
  // Run, giving up with kSqlOverBudget once the statement has done about
  // `budget` steps of work (SQLite's virtual machine steps); a database
  // that cannot count them runs the statement to its end.
  virtual int RunWithin(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows,
                        std::int64_t budget) {
    (void)budget;
    return Run(sql, params, rows);
  }
  // Statements without parameters, e.g. the schema, BEGIN, COMMIT.
  virtual int Execute(const std::string& sql) = 0;
  // Whether the last failure was one that running the transaction again
  // can cure: a serialization failure or a deadlock the server broke.
  virtual bool LastFailureRetryable() const = 0;
  virtual const std::string& LastError() const = 0;
};

}  // namespace kestrova
