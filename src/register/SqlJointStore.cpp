#include "register/SqlJointStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "register/JointValues.h"
#include "register/RegisterCheck.h"
#include "register/RegisterQueries.h"
#include "register/RegisterSchema.h"

namespace kestrova {
namespace {

// How often a scan reports progress, in files read.
constexpr std::int64_t kProgressEvery = 64;

struct KnownFile {
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  bool readFailed = false;
  bool report = false;
  bool checked = false;  // its joint was checked against a procedure (not so for joints of schema version 2)
};

// A path that is gone: lstat says there is nothing of that name (a path
// that cannot be checked, e.g. in a folder no longer readable, is kept).
bool IsGone(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

// A joint's check, written again when it is read again or its procedure changes.
constexpr const char* kUpdateCheckSql =
    "UPDATE joints SET check_verdict = $1, check_procedure = $2, check_sentence = $3 WHERE id = $4";

std::string InsertJointSql() {
  std::string columns =
      "sha256, search_key, job_key, employee_key, machine_key, pipe_key, identifier, family, date_time, joint_number, "
      "job, "
      "employee, passport, machine_id, machine_model, pipe, "
      "fusion_spec, status, status_code, simulation, samples, recording_length, path, folder, folder_key, file_count, "
      "check_verdict, check_procedure, check_sentence";
  std::size_t count = 29;
  for (const JointValueColumn& column : JointValueColumns()) {
    columns += std::string(", ") + column.key;
    ++count;
  }
  std::string values;
  for (std::size_t i = 1; i <= count; ++i) values += (i == 1 ? "$" : ", $") + std::to_string(i);
  return "INSERT INTO joints (" + columns + ") VALUES (" + values + ") ON CONFLICT (sha256) DO NOTHING RETURNING id";
}

// A joint new to the register comes with the one file it was read from,
// so its file columns are written with it (file_count 1); a joint that
// was there already is refreshed from its files instead.
// The key columns of a new joint, in the order of TextIndexes().
std::vector<std::string> KeysOfJoint(const JointEntry& e, const FoundFile& file) {
  const std::string number = e.jointNumber ? std::to_string(*e.jointNumber) : std::string();
  return {RegisterKey(e.job + "\n" + number + "\n" + e.employee + "\n" + e.machineId + "\n" + e.machineModel + "\n" +
                      e.passport),
          RegisterKey(e.job),
          RegisterKey(e.employee),
          RegisterKey(e.machineId + "\n" + e.machineModel),
          RegisterKey(e.pipe),
          RegisterKey(file.folder)};
}

std::vector<SqlValue> JointParameters(const JointEntry& e, const FoundFile& file,
                                      const std::vector<std::string>& keys) {
  std::vector<SqlValue> p;
  p.reserve(29 + e.values.size());
  p.emplace_back(e.sha256);
  for (std::size_t i = 0; i < 5; ++i) p.emplace_back(keys.at(i));
  p.emplace_back(e.identifier);
  p.emplace_back(static_cast<std::int64_t>(e.family));
  p.emplace_back(e.dateTime);
  if (e.jointNumber) {
    p.emplace_back(static_cast<std::int64_t>(*e.jointNumber));
  } else {
    p.emplace_back(std::monostate{});
  }
  p.emplace_back(e.job);
  p.emplace_back(e.employee);
  p.emplace_back(e.passport);
  p.emplace_back(e.machineId);
  p.emplace_back(e.machineModel);
  p.emplace_back(e.pipe);
  p.emplace_back(e.fusionSpec);
  p.emplace_back(e.status);
  if (e.statusCode) {
    p.emplace_back(static_cast<std::int64_t>(*e.statusCode));
  } else {
    p.emplace_back(std::monostate{});
  }
  p.emplace_back(std::int64_t{e.simulation ? 1 : 0});
  p.emplace_back(static_cast<std::int64_t>(e.sampleCount));
  p.emplace_back(e.recordingSeconds);
  p.emplace_back(file.path);
  p.emplace_back(file.folder);
  p.emplace_back(keys.at(5));
  p.emplace_back(std::int64_t{1});
  p.emplace_back(e.checkVerdict);
  p.emplace_back(e.checkProcedure);
  p.emplace_back(e.checkSentence);
  for (std::size_t i = 0; i < JointValueColumns().size(); ++i) {
    if (i < e.values.size() && e.values[i]) {
      p.emplace_back(*e.values[i]);
    } else {
      p.emplace_back(std::monostate{});
    }
  }
  return p;
}

// The statements of the trigram indexes (register/RegisterSchema.h).
struct TextIndexSql {
  std::string insert;  // $1 the joint's id, $2 its key
  std::string remove;  // the same, as the index holds them
};
const std::vector<TextIndexSql>& TextIndexStatements() {
  static const std::vector<TextIndexSql> statements = [] {
    std::vector<TextIndexSql> out;
    for (const TextIndex& index : TextIndexes()) {
      const std::string table = index.table, column = index.column;
      out.push_back({"INSERT INTO " + table + " (rowid, " + column + ") VALUES ($1, $2)",
                     "INSERT INTO " + table + " (" + table + ", rowid, " + column + ") VALUES ('delete', $1, $2)"});
    }
    return out;
  }();
  return statements;
}
const std::string& SelectKeysSql() {
  static const std::string sql = [] {
    std::string columns;
    for (const TextIndex& index : TextIndexes()) columns += std::string(columns.empty() ? "" : ", ") + index.column;
    return "SELECT " + columns + " FROM joints WHERE id = $1";
  }();
  return sql;
}

constexpr const char* kFileColumns = "path, size, mtime_ns, joint_id, reason, user_name, host";

FileEntry FileOfRow(const SqlRow& row) {
  FileEntry f;
  f.path = SqlText(row.at(0));
  f.size = SqlInt(row.at(1));
  f.mtimeNs = SqlInt(row.at(2));
  f.jointId = SqlOptionalInt(row.at(3));
  f.reason = SqlText(row.at(4));
  f.user = SqlText(row.at(5));
  f.host = SqlText(row.at(6));
  return f;
}

}  // namespace

SqlJointStore::SqlJointStore(std::unique_ptr<SqlDatabase> db, StoreIdentity identity, const Clock& clock)
    : m_db(std::move(db)), m_identity(std::move(identity)), m_clock(clock), m_insertJoint(InsertJointSql()) {}

int SqlJointStore::Fail(int status) {
  return Fail(status, m_db->LastError());
}

int SqlJointStore::Fail(int status, const std::string& message) {
  m_error = message;
  return status;
}

int SqlJointStore::CurrentYear() const {
  const std::time_t now = m_clock.Now();
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

int SqlJointStore::Scan(const std::string& folder, ScanSummary& summary, const ScanProgress& progress) {
  summary = {};
  std::string canonical, error;
  if (int status = CanonicalFolder(folder, canonical, error); status != 0) return Fail(status, error);
  std::vector<FoundFile> found;
  if (int status = WalkReportFiles(canonical, found, error); status != 0) return Fail(status, error);

  // This host's files under the folder: the paths from "FOLDER/" up to
  // (not including) "FOLDER0", '0' being the byte after '/'.
  const std::string prefix = canonical == "/" ? "/" : canonical + "/";
  std::string upper = prefix;
  upper.back() = static_cast<char>('/' + 1);
  std::vector<SqlRow> rows;
  if (int status = m_db->Run("SELECT f.path, f.size, f.mtime_ns, f.read_failed, f.joint_id, "
                             "coalesce(j.check_procedure, '') FROM joint_files f LEFT JOIN joints j ON j.id = "
                             "f.joint_id WHERE f.host = $1 AND f.path >= $2 AND f.path < $3",
                             {m_identity.host, prefix, upper}, &rows);
      status != 0) {
    return Fail(status);
  }
  std::unordered_map<std::string, KnownFile> known;
  known.reserve(rows.size());
  for (const SqlRow& row : rows) {
    known.emplace(SqlText(row.at(0)), KnownFile{SqlInt(row.at(1)), SqlInt(row.at(2)), SqlInt(row.at(3)) != 0,
                                                !SqlIsNull(row.at(4)), !SqlText(row.at(5)).empty()});
  }
  rows.clear();

  std::vector<const FoundFile*> toRead;
  std::unordered_set<std::string> present;
  present.reserve(found.size());
  for (const FoundFile& file : found) {
    const std::string key = ValidUtf8(file.path);
    present.insert(key);
    const auto it = known.find(key);
    // A joint never checked (indexed by a program before the check) is
    // read again once, so that every joint gets its verdict.
    if (it != known.end() && it->second.size == file.size && it->second.mtimeNs == file.mtimeNs &&
        !it->second.readFailed && (it->second.checked || !it->second.report)) {
      ++summary.unchanged;
      if (!it->second.report) ++summary.unreadable;
      continue;
    }
    toRead.push_back(&file);
  }
  summary.seen = static_cast<std::int64_t>(found.size());
  std::vector<std::string> gone;
  for (const auto& [path, file] : known) {
    if (present.count(path) == 0) gone.push_back(path);
  }

  const int year = CurrentYear();
  const RegisterChecker* checker = nullptr;
  if (int status = PrepareChecker(checker); status != 0) return status;
  std::vector<ReadFile> batch;
  batch.reserve(std::min(toRead.size(), kBatch));
  bool stopped = false;
  for (std::size_t i = 0; i < toRead.size() && !stopped; ++i) {
    batch.push_back(ReadReportFile(*toRead[i], year, checker));
    ++summary.read;
    if (!batch.back().joint) ++summary.unreadable;
    if (progress && summary.read % kProgressEvery == 0) stopped = !progress(summary.read, summary.seen);
    if (batch.size() == kBatch && i + 1 < toRead.size()) {
      std::int64_t none = 0;
      if (int status = Write(batch, {}, none); status != 0) return status;
      batch.clear();
    }
  }
  // A stopped scan keeps what it read but removes nothing: the files it
  // did not get to are not known to be gone.
  if (stopped) gone.clear();
  if (!batch.empty() || !gone.empty()) {
    if (int status = Write(batch, gone, summary.removed); status != 0) return status;
  }
  if (progress && !stopped) progress(summary.read, summary.seen);
  return stopped ? Fail(kStoreStopped, "The scan was stopped") : 0;
}

int SqlJointStore::AddFiles(const std::vector<std::string>& paths) {
  const int year = CurrentYear();
  const RegisterChecker* checker = nullptr;
  if (int status = PrepareChecker(checker); status != 0) return status;
  std::vector<ReadFile> files;
  std::vector<std::string> gone;
  // An extraction adds a whole download folder's reports: its folder is
  // resolved once, not once a report.
  std::string lastGiven, lastFolder;
  bool lastResolved = false;
  for (const std::string& given : paths) {
    // The path as a scan of its folder names it: the folder canonical, the
    // file's own name as it is (a link to a report is a report there).
    const std::filesystem::path p(given);
    const std::string parent = p.has_parent_path() ? p.parent_path().string() : ".";
    if (!lastResolved || parent != lastGiven) {
      std::string error;
      lastGiven = parent;
      lastResolved = CanonicalFolder(parent, lastFolder, error) == 0;
    }
    if (!lastResolved) continue;
    const std::string& folder = lastFolder;
    const std::string path = (folder == "/" ? "/" : folder + "/") + p.filename().string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (IsGone(path)) gone.push_back(ValidUtf8(path));
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    FoundFile found{path, FolderOfPath(path), static_cast<std::int64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    files.push_back(ReadReportFile(found, year, checker));
  }
  if (files.empty() && gone.empty()) return 0;
  std::int64_t removed = 0;
  return Write(files, gone, removed);
}

int SqlJointStore::Write(const std::vector<ReadFile>& files, const std::vector<std::string>& gone,
                         std::int64_t& removed) {
  for (int attempt = 0;; ++attempt) {
    std::int64_t removedNow = 0;
    int status = BeginRegisterWrite(*m_db);
    if (status == 0) {
      status = WriteInTransaction(files, gone, removedNow);
      if (status == 0) status = m_db->Execute("COMMIT");
      if (status == 0) {
        removed += removedNow;
        return 0;
      }
    }
    const bool retry = m_db->LastFailureRetryable() && attempt == 0;
    const std::string error = m_db->LastError();
    m_db->Execute("ROLLBACK");
    if (!retry) return Fail(status, error);
  }
}

int SqlJointStore::WriteInTransaction(const std::vector<ReadFile>& files, const std::vector<std::string>& gone,
                                      std::int64_t& removed) {
  std::set<std::int64_t> touched;
  TextIndexChanges changes;
  for (const ReadFile& file : files) {
    if (int status = WriteFile(file, touched, changes.added); status != 0) return status;
  }
  std::vector<SqlRow> rows;
  for (const std::string& path : gone) {
    if (!IsGone(path)) continue;
    rows.clear();
    if (int status = m_db->Run("DELETE FROM joint_files WHERE host = $1 AND path = $2 RETURNING joint_id",
                               {m_identity.host, path}, &rows);
        status != 0) {
      return status;
    }
    for (const SqlRow& row : rows) {
      ++removed;
      if (const auto id = SqlOptionalInt(row.at(0))) touched.insert(*id);
    }
  }
  // In id order, so that two writers would take the joints' row locks in
  // the same order.
  const bool textIndexes = m_db->Dialect() == SqlDialect::Sqlite;
  for (const std::int64_t id : touched) {
    // The keys as the indexes hold them, before the refresh changes them.
    if (textIndexes && changes.added.count(id) == 0) {
      std::optional<Keys> keys;
      if (int status = KeysOf(id, keys); status != 0) return status;
      if (keys) changes.refreshed.emplace(id, std::move(*keys));
    }
    if (int status = Refresh(id); status != 0) return status;
  }
  if (!textIndexes) return 0;
  for (const std::int64_t id : touched) {
    if (const auto it = changes.added.find(id); it != changes.added.end()) {
      std::optional<Keys> keys;
      if (int status = KeysOf(id, keys); status != 0) return status;
      if (keys) {
        it->second = std::move(*keys);
      } else {
        changes.added.erase(it);
      }
    }
  }
  return WriteTextIndexes(changes);
}

int SqlJointStore::KeysOf(std::int64_t jointId, std::optional<Keys>& out) {
  out.reset();
  std::vector<SqlRow> rows;
  if (int status = m_db->Run(SelectKeysSql(), {jointId}, &rows); status != 0) return status;
  if (rows.empty()) return 0;
  Keys keys;
  for (const SqlValue& value : rows.front()) keys.push_back(SqlText(value));
  out = std::move(keys);
  return 0;
}

// After every other statement of the transaction, one after the other:
// an index flushes what it holds in memory whenever another statement
// that could be undone alone runs in between, which would write a small
// piece of index for each joint.
int SqlJointStore::WriteTextIndexes(const TextIndexChanges& changes) {
  const auto& statements = TextIndexStatements();
  for (const auto& [id, old] : changes.refreshed) {
    std::optional<Keys> now;
    if (int status = KeysOf(id, now); status != 0) return status;
    for (std::size_t i = 0; i < statements.size() && i < old.size(); ++i) {
      if (now && i < now->size() && (*now)[i] == old[i]) continue;
      if (int status = m_db->Run(statements[i].remove, {id, old[i]}); status != 0) return status;
      if (now && i < now->size()) {
        if (int status = m_db->Run(statements[i].insert, {id, (*now)[i]}); status != 0) return status;
      }
    }
  }
  for (std::size_t i = 0; i < statements.size(); ++i) {
    for (const auto& [id, keys] : changes.added) {
      if (i >= keys.size()) continue;
      if (int status = m_db->Run(statements[i].insert, {id, keys[i]}); status != 0) return status;
    }
  }
  return 0;
}

int SqlJointStore::WriteFile(const ReadFile& file, std::set<std::int64_t>& touched,
                             std::map<std::int64_t, Keys>& added) {
  std::vector<SqlRow> rows;
  if (int status = m_db->Run("SELECT joint_id FROM joint_files WHERE host = $1 AND path = $2",
                             {m_identity.host, file.file.path}, &rows);
      status != 0) {
    return status;
  }
  if (!rows.empty()) {
    if (const auto id = SqlOptionalInt(rows.front().at(0))) touched.insert(*id);
  }
  SqlValue jointId;
  if (file.joint) {
    rows.clear();
    Keys keys = KeysOfJoint(*file.joint, file.file);
    const std::vector<SqlValue> params = JointParameters(*file.joint, file.file, keys);
    if (int status = m_db->Run(m_insertJoint, params, &rows); status != 0) return status;
    const bool isNew = !rows.empty();
    if (!isNew) {
      if (int status = m_db->Run("SELECT id FROM joints WHERE sha256 = $1", {file.joint->sha256}, &rows); status != 0) {
        return status;
      }
    }
    if (rows.empty()) return Fail(kStoreFailed, "A joint just written cannot be found again");
    jointId = SqlInt(rows.front().at(0));
    if (isNew) {
      added[std::get<std::int64_t>(jointId)] = std::move(keys);
    } else {
      touched.insert(std::get<std::int64_t>(jointId));
      // Read again: checked again, against the procedure that applies now.
      if (int status = m_db->Run(kUpdateCheckSql, {file.joint->checkVerdict, file.joint->checkProcedure,
                                                   file.joint->checkSentence, jointId});
          status != 0) {
        return status;
      }
    }
  }
  return m_db->Run(
      "INSERT INTO joint_files (host, path, folder, size, mtime_ns, joint_id, reason, read_failed, user_name) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (host, path) DO UPDATE SET folder = excluded.folder, "
      "size = excluded.size, mtime_ns = excluded.mtime_ns, joint_id = excluded.joint_id, reason = excluded.reason, "
      "read_failed = excluded.read_failed, user_name = excluded.user_name",
      {m_identity.host, file.file.path, file.file.folder, file.file.size, file.file.mtimeNs, jointId, file.reason,
       std::int64_t{file.readFailed ? 1 : 0}, m_identity.user});
}

int SqlJointStore::Refresh(std::int64_t jointId) {
  if (int status = m_db->Run(
          "UPDATE joints SET file_count = (SELECT count(*) FROM joint_files f WHERE f.joint_id = joints.id), "
          "path = coalesce((SELECT f.path FROM joint_files f WHERE f.joint_id = joints.id ORDER BY f.path, f.id "
          "LIMIT 1), ''), "
          "folder = coalesce((SELECT f.folder FROM joint_files f WHERE f.joint_id = joints.id ORDER BY f.path, f.id "
          "LIMIT 1), '') WHERE id = $1",
          {jointId});
      status != 0) {
    return status;
  }
  // SQL's lower() changes only ASCII letters on both databases (PostgreSQL
  // columns are COLLATE "C"), as RegisterKey does.
  if (int status = m_db->Run("UPDATE joints SET folder_key = lower(folder) WHERE id = $1", {jointId}); status != 0) {
    return status;
  }
  return m_db->Run("DELETE FROM joints WHERE id = $1 AND file_count = 0", {jointId});
}

int SqlJointStore::Query(const JointQuery& query, std::vector<JointEntry>& out) {
  out.clear();
  SqlStatement statement;
  FilterShape shape;
  if (int status = PageStatement(query, m_db->Dialect(), TextSearch::InRows, statement, m_error, &shape); status != 0) {
    return status;
  }
  std::vector<SqlRow> rows;
  // Whether many joints or few hold a text is known only by looking. On
  // SQLite, a text of three characters or more is first looked for through
  // the trigram indexes, for a bounded amount of work: when few joints can
  // hold it, that finds them at once. Otherwise many can, and the page is
  // looked for going down the sort index, which fills it soon when many
  // joints match, again for a few milliseconds' work; if that does not
  // fill it, few joints match after all (or the texts are too short for
  // trigrams), and they are found in the narrow key index. PostgreSQL's
  // planner weighs the ways itself.
  int status = 0;
  if (shape.substring && m_db->Dialect() == SqlDialect::Sqlite) {
    status = kSqlOverBudget;
    if (m_textIndex) {
      SqlStatement indexed;
      FilterShape narrowed;
      if (int built = PageStatement(query, m_db->Dialect(), TextSearch::InTextIndex, indexed, m_error, &narrowed);
          built != 0) {
        return built;
      }
      if (narrowed.textIndexed) status = m_db->RunWithin(indexed.sql, indexed.params, &rows, kTextIndexSteps);
    }
    if (status == kSqlOverBudget && m_firstLookSteps > 0) {
      status = m_db->RunWithin(statement.sql, statement.params, &rows, m_firstLookSteps);
    }
    if (status == kSqlOverBudget) {
      if (int built = PageStatement(query, m_db->Dialect(), TextSearch::InKeys, statement, m_error); built != 0) {
        return built;
      }
      status = m_db->Run(statement.sql, statement.params, &rows);
    }
  } else {
    status = m_db->Run(statement.sql, statement.params, &rows);
  }
  if (status != 0) return Fail(status);
  out.reserve(rows.size());
  for (const SqlRow& row : rows) out.push_back(JointOfRow(row));
  return 0;
}

int SqlJointStore::Count(const JointFilter& filter, JointCounts& out) {
  out = {};
  SqlStatement statement;
  FilterShape shape;
  if (int status = CountStatement(filter, m_db->Dialect(), TextSearch::InRows, statement, m_error, &shape);
      status != 0) {
    return status;
  }
  std::vector<SqlRow> rows;
  // As a page: the few joints the trigram indexes leave, if they are few;
  // else every row, once.
  int status = kSqlOverBudget;
  if (shape.substring && m_db->Dialect() == SqlDialect::Sqlite && m_textIndex) {
    SqlStatement indexed;
    FilterShape narrowed;
    if (int built = CountStatement(filter, m_db->Dialect(), TextSearch::InTextIndex, indexed, m_error, &narrowed);
        built != 0) {
      return built;
    }
    if (narrowed.textIndexed) status = m_db->RunWithin(indexed.sql, indexed.params, &rows, kTextIndexSteps);
  }
  if (status == kSqlOverBudget) status = m_db->Run(statement.sql, statement.params, &rows);
  if (status != 0) return Fail(status);
  if (!rows.empty()) {
    out.joints = SqlInt(rows.front().at(0));
    out.duplicates = SqlInt(rows.front().at(1));
  }
  rows.clear();
  status = m_db->Run("SELECT count(*) FROM joint_files WHERE joint_id IS NULL", {}, &rows);
  if (status != 0) return Fail(status);
  if (!rows.empty()) out.unreadable = SqlInt(rows.front().at(0));
  return 0;
}

int SqlJointStore::RunFiles(const std::string& sql, std::initializer_list<SqlValue> params,
                            std::vector<FileEntry>& out) {
  out.clear();
  std::vector<SqlRow> rows;
  if (int status = m_db->Run(sql, params, &rows); status != 0) return Fail(status);
  out.reserve(rows.size());
  for (const SqlRow& row : rows) out.push_back(FileOfRow(row));
  return 0;
}

int SqlJointStore::FilesOf(std::int64_t jointId, std::vector<FileEntry>& out) {
  return RunFiles(std::string("SELECT ") + kFileColumns + " FROM joint_files WHERE joint_id = $1 ORDER BY path, id",
                  {jointId}, out);
}

int SqlJointStore::Unreadable(std::vector<FileEntry>& out) {
  return RunFiles(
      std::string("SELECT ") + kFileColumns + " FROM joint_files WHERE joint_id IS NULL ORDER BY host, path, id", {},
      out);
}

int SqlJointStore::Clear() {
  if (int status = BeginRegisterWrite(*m_db); status != 0) return Fail(status);
  std::vector<std::string> statements = {"DELETE FROM joint_files", "DELETE FROM joints"};
  if (m_db->Dialect() == SqlDialect::Sqlite) {
    for (const TextIndex& index : TextIndexes()) {
      statements.push_back(std::string("INSERT INTO ") + index.table + " (" + index.table + ") VALUES ('delete-all')");
    }
  }
  for (const std::string& statement : statements) {
    if (int status = m_db->Execute(statement); status != 0) {
      const std::string error = m_db->LastError();
      m_db->Execute("ROLLBACK");
      return Fail(status, error);
    }
  }
  if (int status = m_db->Execute("COMMIT"); status != 0) {
    const std::string error = m_db->LastError();
    m_db->Execute("ROLLBACK");
    return Fail(status, error);
  }
  return 0;
}

void SqlJointStore::UseProcedureLibrary(ProcedureLibrary library) {
  m_checker = std::make_unique<RegisterChecker>(std::move(library));
  m_libraryGiven = true;
}

int SqlJointStore::ProcedureChoices(std::vector<ProcedureChoice>& out) {
  out.clear();
  std::vector<SqlRow> rows;
  if (int status = m_db->Run("SELECT scope, scope_key, procedure_name FROM joint_procedures", {}, &rows); status != 0) {
    return Fail(status);
  }
  for (const SqlRow& row : rows) {
    const std::string scope = SqlText(row.at(0));
    if (scope != ScopeName(ProcedureScope::Job) && scope != ScopeName(ProcedureScope::Folder)) continue;
    out.push_back({scope == ScopeName(ProcedureScope::Job) ? ProcedureScope::Job : ProcedureScope::Folder,
                   SqlText(row.at(1)), SqlText(row.at(2))});
  }
  std::sort(out.begin(), out.end(), [](const ProcedureChoice& a, const ProcedureChoice& b) {
    if (a.scope != b.scope) return a.scope == ProcedureScope::Job;
    return a.key < b.key;
  });
  return 0;
}

int SqlJointStore::PrepareChecker(const RegisterChecker*& out, std::vector<ProcedureChoice>* choicesRead) {
  // The library once per store (a scan of thousands of files, or a
  // program's run); the choices, a handful of rows, every time, since
  // another program may have changed them.
  if (!m_checker) m_checker = std::make_unique<RegisterChecker>(ProcedureLibrary::ForThisProgram());
  std::vector<ProcedureChoice> choices;
  if (int status = ProcedureChoices(choices); status != 0) return status;
  m_checker->SetChoices(choices);
  if (choicesRead != nullptr) *choicesRead = std::move(choices);
  out = m_checker.get();
  return 0;
}

namespace {

// A joint whose file could not be read again keeps the verdict of its last
// check, and says so in front of what that check said.
constexpr const char* kKeptMark = "; it said: ";

std::string KeptSentence(const std::string& oldProcedure, const std::string& oldSentence,
                         const std::string& newProcedure, const std::string& why) {
  std::string said = oldSentence;
  if (const std::size_t at = said.find(kKeptMark);
      said.starts_with("Kept from the last check") && at != std::string::npos) {
    said = said.substr(at + std::string(kKeptMark).size());
  }
  std::string sentence = "Kept from the last check against \"" + oldProcedure + "\": not checked against \"" +
                         newProcedure + "\" because " + why;
  if (!said.empty()) sentence += kKeptMark + said;
  return sentence;
}

}  // namespace

int SqlJointStore::SetProcedure(ProcedureScope scope, const std::string& key, const std::string& procedure,
                                RecheckSummary& summary) {
  summary = {};
  // A user chooses from the procedures as they are now (one just written
  // into the user's folder among them), not as a long-open store read them.
  if (!m_libraryGiven) m_checker.reset();
  // The choices as they will be, so that the joints are checked against
  // what applies once this one is written.
  const RegisterChecker* current = nullptr;
  std::vector<ProcedureChoice> choices;
  if (int status = PrepareChecker(current, &choices); status != 0) return status;
  std::erase_if(choices, [&](const ProcedureChoice& c) { return c.scope == scope && c.key == key; });
  if (!procedure.empty()) choices.push_back({scope, key, procedure});
  m_checker->SetChoices(choices);
  std::set<std::string> jobsWithChoice;
  for (const ProcedureChoice& c : choices) {
    if (c.scope == ProcedureScope::Job) jobsWithChoice.insert(c.key);
  }

  // The joints concerned: the job's, or the folder's whose job has no
  // choice of its own (a job's choice wins over its folder's).
  std::vector<SqlRow> rows;
  const std::string select =
      std::string("SELECT id, sha256, job, folder, check_verdict, check_procedure, check_sentence FROM joints WHERE ") +
      (scope == ProcedureScope::Job ? "job" : "folder") + " = $1 ORDER BY id";
  if (int status = m_db->Run(select, {key}, &rows); status != 0) return Fail(status);

  struct Update {
    std::int64_t id;
    CheckOutcome outcome;
  };
  std::vector<Update> updates;
  const int year = CurrentYear();
  for (const SqlRow& row : rows) {
    const std::int64_t id = SqlInt(row.at(0));
    const std::string sha256 = SqlText(row.at(1)), job = SqlText(row.at(2)), folder = SqlText(row.at(3));
    if (scope == ProcedureScope::Folder && jobsWithChoice.count(job) != 0) continue;
    const std::string wanted = m_checker->ProcedureFor(job, folder);
    std::vector<SqlRow> files;
    if (int status = m_db->Run("SELECT path FROM joint_files WHERE joint_id = $1 AND host = $2 ORDER BY path, id",
                               {id, m_identity.host}, &files);
        status != 0) {
      return Fail(status);
    }
    std::optional<CheckOutcome> outcome;
    std::string firstPath;
    for (const SqlRow& file : files) {
      const std::string path = SqlText(file.at(0));
      if (firstPath.empty()) firstPath = path;
      // The joint's folder decides, as the Folder column shows it.
      ReadFile read = ReadReportFile(FoundFile{path, folder, 0, 0}, year, m_checker.get());
      if (!read.joint || read.joint->sha256 != sha256) continue;
      outcome = CheckOutcome{read.joint->checkVerdict, read.joint->checkProcedure, read.joint->checkSentence};
      break;
    }
    if (outcome) {
      ++summary.checked;
    } else {
      ++summary.kept;
      const std::string why = files.empty() ? "no file of it is on this computer"
                                            : "its file " + firstPath + " is gone or no longer holds it";
      outcome = CheckOutcome{SqlText(row.at(4)), SqlText(row.at(5)),
                             KeptSentence(SqlText(row.at(5)), SqlText(row.at(6)), wanted, why)};
    }
    updates.push_back({id, std::move(*outcome)});
  }

  const auto failed = [&](int status) {
    const std::string error = m_db->LastError();
    m_db->Execute("ROLLBACK");
    return Fail(status, error);
  };
  if (int status = BeginRegisterWrite(*m_db); status != 0) return Fail(status);
  const std::string scopeName = ScopeName(scope);
  int status = procedure.empty()
                   ? m_db->Run("DELETE FROM joint_procedures WHERE scope = $1 AND scope_key = $2", {scopeName, key})
                   : m_db->Run(
                         "INSERT INTO joint_procedures (scope, scope_key, procedure_name) VALUES ($1, $2, $3) "
                         "ON CONFLICT (scope, scope_key) DO UPDATE SET procedure_name = excluded.procedure_name",
                         {scopeName, key, procedure});
  if (status != 0) return failed(status);
  for (const Update& u : updates) {
    status = m_db->Run(kUpdateCheckSql, {u.outcome.verdict, u.outcome.procedure, u.outcome.sentence, u.id});
    if (status != 0) return failed(status);
  }
  if (status = m_db->Execute("COMMIT"); status != 0) return failed(status);
  return 0;
}

}  // namespace kestrova
