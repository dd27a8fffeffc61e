#include "register/PostgresDatabase.h"

#include <cstdio>
#include <cstring>

#include "register/JointStore.h"
#include "register/LibPq.h"

namespace kestrova {
namespace {

// Only reached once a connection exists, so the library is loaded.
const LibPq& Pq() {
  std::string ignored;
  return *LoadLibPq(ignored);
}

struct ResultDeleter {
  void operator()(PGresult* result) const { Pq().clear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Trimmed(const char* message) {
  std::string text = message == nullptr ? "" : message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string ParameterText(const SqlValue& value) {
  if (const auto* d = std::get_if<double>(&value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", *d);
    return text;
  }
  return SqlText(value);
}

}  // namespace

std::string ShownConnection(const std::string& connection) {
  std::string unloaded;
  const LibPq* pq = LoadLibPq(unloaded);
  if (pq == nullptr) return "(a connection string; the PostgreSQL client library is missing)";
  char* error = nullptr;
  PQconninfoOption* options = pq->conninfoParse(connection.c_str(), &error);
  if (error != nullptr) pq->freemem(error);
  if (options == nullptr) return "(a connection string that cannot be read)";
  std::string shown;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0' || std::strcmp(o->keyword, "password") == 0) continue;
    if (!shown.empty()) shown += ' ';
    shown += std::string(o->keyword) + "=" + o->val;
  }
  pq->conninfoFree(options);
  return shown;
}

PostgresDatabase::~PostgresDatabase() {
  if (m_conn != nullptr) Pq().finish(m_conn);
}

int PostgresDatabase::Open(const std::string& connection, std::unique_ptr<PostgresDatabase>& out, std::string& error) {
  const LibPq* pq = LoadLibPq(error);
  if (pq == nullptr) return kStoreFailed;
  std::unique_ptr<PostgresDatabase> db(new PostgresDatabase());
  db->m_shownConnection = ShownConnection(connection);
  db->m_conn = pq->connectdb(connection.c_str());
  if (db->m_conn == nullptr || pq->status(db->m_conn) != CONNECTION_OK) {
    // libpq's messages name the host and the user, never the password.
    error = "Cannot connect to the joint register at " + db->m_shownConnection + ": " +
            (db->m_conn == nullptr ? std::string("out of memory") : Trimmed(pq->errorMessage(db->m_conn)));
    return kStoreFailed;
  }
  // Texts travel as UTF-8 whatever the server's own encoding, and the
  // server's notices (e.g. "relation already exists, skipping") stay off
  // the user's terminal.
  if (pq->setClientEncoding(db->m_conn, "UTF8") != 0) {
    error = "The joint register at " + db->m_shownConnection + " cannot take UTF-8 texts";
    return kStoreFailed;
  }
  pq->setNoticeProcessor(
      db->m_conn, [](void*, const char*) {}, nullptr);
  out = std::move(db);
  return 0;
}

int PostgresDatabase::Fail(const std::string& message, const char* sqlState) {
  // 40001: serialization failure; 40P01: deadlock detected.
  m_retryable = sqlState != nullptr && (std::strcmp(sqlState, "40001") == 0 || std::strcmp(sqlState, "40P01") == 0);
  m_error = "The joint register at " + m_shownConnection + ": " + message;
  return kStoreFailed;
}

int PostgresDatabase::Run(const std::string& sql, std::span<const SqlValue> params, std::vector<SqlRow>* rows) {
  const LibPq& pq = Pq();
  m_retryable = false;
  auto found = m_statements.find(sql);
  if (found == m_statements.end()) {
    const std::string name = "kestrova_" + std::to_string(m_nextStatement++);
    Result prepared(pq.prepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
    if (pq.resultStatus(prepared.get()) != PGRES_COMMAND_OK) {
      return Fail(Trimmed(pq.resultErrorMessage(prepared.get())),
                  pq.resultErrorField(prepared.get(), PG_DIAG_SQLSTATE));
    }
    found = m_statements.emplace(sql, name).first;
  }
  std::vector<std::string> texts(params.size());
  std::vector<const char*> values(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (SqlIsNull(params[i])) continue;
    texts[i] = ParameterText(params[i]);
    values[i] = texts[i].c_str();
  }
  Result result(pq.execPrepared(m_conn, found->second.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                nullptr, 0));
  const ExecStatusType status = pq.resultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return Fail(result ? Trimmed(pq.resultErrorMessage(result.get())) : Trimmed(pq.errorMessage(m_conn)),
                result ? pq.resultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr);
  }
  if (rows != nullptr && status == PGRES_TUPLES_OK) {
    const int count = pq.ntuples(result.get());
    const int columns = pq.nfields(result.get());
    rows->reserve(rows->size() + static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
      SqlRow& row = rows->emplace_back();
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (pq.getisnull(result.get(), r, c)) {
          row.emplace_back(std::monostate{});
        } else {
          row.emplace_back(
              std::string(pq.getvalue(result.get(), r, c), static_cast<std::size_t>(pq.getlength(result.get(), r, c))));
        }
      }
    }
  }
  return 0;
}

int PostgresDatabase::Execute(const std::string& sql) {
  const LibPq& pq = Pq();
  m_retryable = false;
  Result result(pq.exec(m_conn, sql.c_str()));
  const ExecStatusType status = pq.resultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return Fail(result ? Trimmed(pq.resultErrorMessage(result.get())) : Trimmed(pq.errorMessage(m_conn)),
                result ? pq.resultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr);
  }
  return 0;
}

}  // namespace kestrova
