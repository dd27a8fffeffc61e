#include "register/SqliteDatabase.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>

#include "register/JointStore.h"

namespace kestrova {
namespace {

bool IsDamage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Statements are written with $1..$n for both databases; SQLite's own
// numbered form of the same placeholder is ?1..?n.
std::string SqliteParameters(const std::string& sql) {
  std::string out = sql;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  }
  return out;
}

// The statement cache keeps the statements of a scan and of the few
// filters a user combines; a program that builds many different filters
// starts again rather than growing without end.
constexpr std::size_t kMaxCachedStatements = 256;

constexpr int kLockedStepMs = 10;

void Holds(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = sqlite3_value_text(args[0]);
  const auto textSize = static_cast<std::size_t>(sqlite3_value_bytes(args[0]));
  const auto* part = sqlite3_value_text(args[1]);
  const auto partSize = static_cast<std::size_t>(sqlite3_value_bytes(args[1]));
  const bool found =
      partSize == 0 || (text != nullptr && part != nullptr && ::memmem(text, textSize, part, partSize) != nullptr);
  sqlite3_result_int(context, found ? 1 : 0);
}

}  // namespace

std::string DamagedRegisterMessage(const std::string& path, const std::string& why) {
  return "The joint register " + path + " is damaged (" + why +
         "). Rebuild it from the report folder: kestrova-cli joints scan --rebuild";
}

SqliteDatabase::~SqliteDatabase() {
  for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
  if (m_db != nullptr) sqlite3_close_v2(m_db);
}

int SqliteDatabase::Open(const std::string& path, int busyTimeoutMs, std::unique_ptr<SqliteDatabase>& out,
                         std::string& error) {
  std::unique_ptr<SqliteDatabase> db(new SqliteDatabase());
  db->m_path = path;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      error = "Cannot create the folder of the joint register " + path + ": " + ec.message();
      return -ec.value();
    }
  }
  const int rc = sqlite3_open_v2(path.c_str(), &db->m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const int status = db->Fail(rc, "open");
    error = db->m_error;
    return status;
  }
  sqlite3_extended_result_codes(db->m_db, 1);
  sqlite3_create_function_v2(db->m_db, kSqliteHoldsFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                             nullptr, Holds, nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db->m_db, busyTimeoutMs);
  // WAL lets readers (the desktop's table) go on while a scan writes, and
  // NORMAL synchronisation is safe in WAL mode: a crash loses at most the
  // last transactions, which the next scan adds again, never the file.
  // The first statement that reads the file is where a damaged one shows.
  //
  // Turning a new file to WAL needs the file to itself for a moment, and
  // SQLite answers "locked" at once, without its busy wait, while another
  // program is doing the same: wait here, in steps, as the busy wait would.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON",
                             "PRAGMA mmap_size=0", "PRAGMA cache_size=-16384"}) {
    int pragmaRc = SQLITE_OK;
    for (int waited = 0;; waited += kLockedStepMs) {
      pragmaRc = sqlite3_exec(db->m_db, pragma, nullptr, nullptr, nullptr);
      if ((pragmaRc & 0xFF) != SQLITE_BUSY && (pragmaRc & 0xFF) != SQLITE_LOCKED) break;
      if (waited >= busyTimeoutMs) break;
      sqlite3_sleep(kLockedStepMs);
    }
    if (pragmaRc != SQLITE_OK) {
      const int status = db->Fail(pragmaRc, "open");
      error = db->m_error;
      return status;
    }
  }
  out = std::move(db);
  return 0;
}

int SqliteDatabase::Fail(int rc, const std::string& doing) {
  const std::string why = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
  if (IsDamage(rc)) {
    m_error = DamagedRegisterMessage(m_path, why);
    return kStoreCorrupt;
  }
  m_error = "The joint register " + m_path + ": " + doing + ": " + why;
  return kStoreFailed;
}

sqlite3_stmt* SqliteDatabase::Prepared(const std::string& sql, int& rc) {
  if (const auto found = m_statements.find(sql); found != m_statements.end()) return found->second;
  if (m_statements.size() >= kMaxCachedStatements) {
    for (auto& [text, statement] : m_statements) sqlite3_finalize(statement);
    m_statements.clear();
  }
  const std::string text = SqliteParameters(sql);
  sqlite3_stmt* statement = nullptr;
  rc = sqlite3_prepare_v3(m_db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                          nullptr);
  if (rc != SQLITE_OK) return nullptr;
  m_statements.emplace(sql, statement);
  return statement;
}

int SqliteDatabase::Run(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows) {
  int rc = SQLITE_OK;
  sqlite3_stmt* statement = Prepared(sql, rc);
  if (statement == nullptr) return Fail(rc, "prepare");
  struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } reset{statement};
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const SqlValue& value = params[i];
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement, index, *n);
    } else if (const auto* d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement, index, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      rc = sqlite3_bind_text64(statement, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) return Fail(rc, "bind");
  }
  for (;;) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return Fail(rc, "query");
    if (rows == nullptr) continue;
    const int columns = sqlite3_column_count(statement);
    SqlRow& row = rows->emplace_back();
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(statement, c));
          break;
        case SQLITE_NULL:
          row.emplace_back(std::monostate{});
          break;
        default: {
          const auto* text = sqlite3_column_text(statement, c);
          const int size = sqlite3_column_bytes(statement, c);
          row.emplace_back(text == nullptr
                               ? std::string()
                               : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
        }
      }
    }
  }
}

int SqliteDatabase::RunWithin(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows,
                              std::int64_t budget) {
  // SQLite calls the handler every kEvery steps; a non-zero answer
  // interrupts the statement.
  constexpr int kEvery = 1000;
  struct Budget {
    std::int64_t left;
  } left{budget};
  sqlite3_progress_handler(
      m_db, kEvery,
      [](void* data) {
        auto* b = static_cast<Budget*>(data);
        b->left -= kEvery;
        return b->left < 0 ? 1 : 0;
      },
      &left);
  const std::size_t had = rows != nullptr ? rows->size() : 0;
  int status = Run(sql, params, rows);
  sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
  if (status != 0 && left.left < 0) {
    if (rows != nullptr) rows->resize(had);
    status = kSqlOverBudget;
  }
  return status;
}

int SqliteDatabase::Execute(const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
  if (message != nullptr) sqlite3_free(message);
  return rc == SQLITE_OK ? 0 : Fail(rc, "run");
}

}  // namespace kestrova
