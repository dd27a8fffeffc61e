#include "register/RegisterQueries.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "register/JointValues.h"
#include "register/SqliteDatabase.h"

#include "register/RegisterScan.h"
#include "register/RegisterSchema.h"

namespace kestrova {

std::string RegisterKey(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string TextIndexQuery(const std::string& text) {
  if (text.find('\0') != std::string::npos || !IsValidUtf8(text)) return {};
  // Where each character starts.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.size() < 3) return {};
  starts.push_back(text.size());
  const std::size_t characters = starts.size() - 1;
  // Every key holding the text holds each of its trigrams, so any of them
  // joined by AND find every such key (and maybe some more, which the
  // exact condition then drops). Not the text as one phrase: matching a
  // phrase reads the positions of each of its trigrams in every key that
  // has it, and a text's trigrams are mostly ones that nearly every joint
  // has ("j-2", "e-1"), which costs more than the rest of the page. The
  // trigrams that begin at every third character and the last one cover
  // the whole text with a third of the lists to read.
  std::string query;
  std::vector<std::string> taken;
  for (std::size_t c = 0;; c += 3) {
    const std::size_t first = std::min(c, characters - 3);
    std::string trigram = text.substr(starts[first], starts[first + 3] - starts[first]);
    if (std::find(taken.begin(), taken.end(), trigram) == taken.end()) {
      query += query.empty() ? "\"" : " AND \"";
      for (const char ch : trigram) {
        query += ch;
        if (ch == '"') query += '"';
      }
      query += '"';
      taken.push_back(std::move(trigram));
    }
    if (first == characters - 3) break;
  }
  return query;
}

namespace {

// The trigram index of a key column on SQLite, or nullptr.
const char* TextIndexOf(const char* column) {
  for (const TextIndex& index : TextIndexes()) {
    if (std::string_view(index.column) == column) return index.table;
  }
  return nullptr;
}

std::string Placeholder(std::size_t number) {
  std::string text = "$";
  text += std::to_string(number);
  return text;
}

std::optional<std::int64_t> WholeNumber(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

bool IsDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

class Conditions {
 public:
  Conditions(std::vector<SqlValue>& params, SqlDialect dialect, TextSearch search)
      : m_params(params), m_dialect(dialect), m_search(search) {}
  // "$n" of a new parameter.
  std::string Parameter(std::string text) {
    m_params.emplace_back(std::in_place_type<std::string>, std::move(text));
    return Placeholder(m_params.size());
  }
  std::string Parameter(std::int64_t number) {
    m_params.emplace_back(std::in_place_type<std::int64_t>, number);
    return Placeholder(m_params.size());
  }
  void Add(const std::string& condition) { m_sql += (m_sql.empty() ? " WHERE " : " AND ") + condition; }
  // The (lower-case) column holds the lower-case text. PostgreSQL's
  // strpos takes the text literally; SQLite's instr does too, but counts
  // characters all the way, so the register gives SQLite a function of its
  // own that only says whether (register/SqliteDatabase.h).
  std::string Holds(const std::string& column, const std::string& parameter) const {
    if (m_dialect == SqlDialect::Sqlite)
      return std::string(kSqliteHoldsFunction) + "(" + column + ", " + parameter + ")";
    return "strpos(" + column + ", " + parameter + ") > 0";
  }
  // Where the text is in the column: 1 at its start, 0 nowhere.
  std::string Find(const std::string& column, const std::string& parameter) const {
    return std::string(m_dialect == SqlDialect::Sqlite ? "instr" : "strpos") + "(" + column + ", " + parameter + ")";
  }
  void AddHolds(const char* column, const std::string& text) {
    if (text.empty()) return;
    m_substring = true;
    // The key columns hold their fields one a line: a text with a line feed
    // can only be in no field.
    // Nor does one with a NUL, which no text of a record holds (and which
    // PostgreSQL's parameters would end the text at).
    if (text.find('\n') != std::string::npos || text.find('\0') != std::string::npos) {
      Add("1 = 0");
      return;
    }
    const std::string key = RegisterKey(text);
    if (const char* index = TextIndexOf(column);
        index != nullptr && m_dialect == SqlDialect::Sqlite && m_search == TextSearch::InTextIndex) {
      if (std::string query = TextIndexQuery(key); !query.empty()) {
        m_matches += std::string(m_matches.empty() ? "" : " AND ") + "id IN (SELECT rowid FROM " + index + " WHERE " +
                     index + " MATCH " + Parameter(std::move(query)) + ")";
      }
    }
    m_parts += (m_parts.empty() ? "" : " AND ") + Holds(column, Parameter(key));
  }
  // Whether a condition looks for a part of a text: no index helps there.
  bool HasSubstring() const { return m_substring; }
  // Whether a condition is narrowed by a trigram index (InTextIndex).
  bool HasTextIndex() const { return !m_matches.empty(); }
  std::string Sql() const {
    const TextSearch search = m_search;
    if (m_parts.empty()) return m_sql;
    if (search == TextSearch::InRows) return m_sql + (m_sql.empty() ? " WHERE " : " AND ") + m_parts;
    if (search == TextSearch::InTextIndex && !m_matches.empty()) {
      return m_sql + (m_sql.empty() ? " WHERE " : " AND ") + m_matches + " AND " + m_parts;
    }
    return m_sql + (m_sql.empty() ? " WHERE " : " AND ") + "id IN (SELECT id FROM joints WHERE " + m_parts + ")";
  }

 private:
  std::vector<SqlValue>& m_params;
  SqlDialect m_dialect;
  TextSearch m_search;
  bool m_substring = false;
  std::string m_sql;
  std::string m_parts;
  std::string m_matches;  // the trigram indexes' conditions, for InTextIndex
};

const char* SortColumn(JointColumn column) {
  switch (column) {
    case JointColumn::DateTime:
      return "date_time";
    case JointColumn::Job:
      return "job";
    case JointColumn::Joint:
      return "joint_number";
    case JointColumn::Employee:
      return "employee";
    case JointColumn::Machine:
      return "machine_id";
    case JointColumn::Pipe:
      return "pipe";
    case JointColumn::Status:
      return "status";
    case JointColumn::Family:
      return "family";
    case JointColumn::Folder:
      return "folder";
    case JointColumn::Files:
      return "file_count";
    case JointColumn::Check:
      return "check_verdict";
  }
  return "date_time";
}

}  // namespace

const std::string& JointColumnsSql() {
  static const std::string columns = [] {
    std::string sql =
        "id, sha256, identifier, family, date_time, joint_number, job, employee, passport, machine_id, machine_model, "
        "pipe, fusion_spec, status, status_code, simulation, samples, recording_length, path, folder, file_count, "
        "check_verdict, check_procedure, check_sentence";
    for (const JointValueColumn& column : JointValueColumns()) sql += std::string(", ") + column.key;
    return sql;
  }();
  return columns;
}

JointEntry JointOfRow(const SqlRow& row) {
  JointEntry e;
  std::size_t c = 0;
  const auto next = [&]() -> const SqlValue& {
    static const SqlValue missing;
    return c < row.size() ? row[c++] : missing;
  };
  e.id = SqlInt(next());
  e.sha256 = SqlText(next());
  e.identifier = SqlText(next());
  const std::int64_t family = SqlInt(next());
  e.family = family == 1   ? ReportFamily::LoggerPacked
             : family == 2 ? ReportFamily::LoggerFixed
                           : ReportFamily::Controller;
  e.dateTime = SqlText(next());
  if (const auto n = SqlOptionalInt(next())) e.jointNumber = static_cast<int>(*n);
  e.job = SqlText(next());
  e.employee = SqlText(next());
  e.passport = SqlText(next());
  e.machineId = SqlText(next());
  e.machineModel = SqlText(next());
  e.pipe = SqlText(next());
  e.fusionSpec = SqlText(next());
  e.status = SqlText(next());
  if (const auto code = SqlOptionalInt(next())) e.statusCode = static_cast<int>(*code);
  e.simulation = SqlInt(next()) != 0;
  e.sampleCount = static_cast<std::uint32_t>(SqlInt(next()));
  e.recordingSeconds = SqlDouble(next());
  e.path = SqlText(next());
  e.folder = SqlText(next());
  e.fileCount = static_cast<int>(SqlInt(next()));
  e.checkVerdict = SqlText(next());
  e.checkProcedure = SqlText(next());
  e.checkSentence = SqlText(next());
  e.values.reserve(JointValueColumns().size());
  for (std::size_t i = 0; i < JointValueColumns().size(); ++i) e.values.push_back(SqlOptionalDouble(next()));
  return e;
}

int FilterSql(const JointFilter& filter, SqlDialect dialect, std::vector<SqlValue>& params, std::string& where,
              std::string& error, TextSearch search, FilterShape* shape) {
  Conditions w(params, dialect, search);
  w.AddHolds("search_key", filter.text);
  w.AddHolds("job_key", filter.job);
  // A joint number asked for is that joint, not every number holding its
  // digits; anything else in the field is looked for as a text.
  if (const auto number = WholeNumber(filter.joint)) {
    w.Add("joint_number = " + w.Parameter(*number));
  } else {
    w.AddHolds("CAST(joint_number AS TEXT)", filter.joint);
  }
  w.AddHolds("employee_key", filter.employee);
  w.AddHolds("machine_key", filter.machine);
  w.AddHolds("pipe_key", filter.pipe);
  w.AddHolds("folder_key", filter.folder);
  if (!filter.status.empty()) w.Add(w.Find("lower(status)", w.Parameter(RegisterKey(filter.status))) + " = 1");
  for (const std::string* day : {&filter.from, &filter.to}) {
    if (!day->empty() && !IsDay(*day)) {
      error = "\"" + *day + "\" is not a day (YYYY-MM-DD)";
      return -EINVAL;
    }
  }
  if (!filter.from.empty() || !filter.to.empty()) w.Add("date_time <> ''");
  if (!filter.from.empty()) w.Add("date_time >= " + w.Parameter(filter.from));
  // Every time of the last day sorts below the day followed by '~'.
  if (!filter.to.empty()) w.Add("date_time < " + w.Parameter(filter.to + "~"));
  if (filter.family) w.Add("family = " + w.Parameter(static_cast<std::int64_t>(*filter.family)));
  if (filter.duplicatesOnly) w.Add("file_count > 1");
  if (!filter.check.empty()) w.Add("check_verdict = " + w.Parameter(filter.check));
  where = w.Sql();
  if (shape != nullptr) *shape = FilterShape{w.HasSubstring(), w.HasTextIndex()};
  return 0;
}

int PageStatement(const JointQuery& query, SqlDialect dialect, TextSearch search, SqlStatement& out, std::string& error,
                  FilterShape* shape) {
  out = {};
  std::string where;
  if (int status = FilterSql(query.filter, dialect, out.params, where, error, search, shape); status != 0) {
    return status;
  }
  const std::string direction = query.descending ? " DESC" : " ASC";
  std::string order = SortColumn(query.sortBy);
  order += direction;
  // A joint without a number sorts first going up and last going down, on
  // PostgreSQL as SQLite does it.
  if (query.sortBy == JointColumn::Joint && dialect == SqlDialect::Postgres) {
    order += query.descending ? " NULLS LAST" : " NULLS FIRST";
  }
  out.params.emplace_back(std::max<std::int64_t>(query.limit, 0));
  const std::string limit = Placeholder(out.params.size());
  out.params.emplace_back(std::max<std::int64_t>(query.offset, 0));
  const std::string offset = Placeholder(out.params.size());
  // The page is chosen on the sort column and id alone, and only its rows
  // are read whole: a sort that has to look at many rows then carries two
  // values of each, not sixty.
  const std::string orderBy = " ORDER BY " + order + ", id" + direction;
  out.sql = "SELECT " + JointColumnsSql() + " FROM joints WHERE id IN (SELECT id FROM joints" + where + orderBy +
            " LIMIT " + limit + " OFFSET " + offset + ")" + orderBy;
  return 0;
}

int CountStatement(const JointFilter& filter, SqlDialect dialect, TextSearch search, SqlStatement& out,
                   std::string& error, FilterShape* shape) {
  out = {};
  std::string where;
  if (int status = FilterSql(filter, dialect, out.params, where, error, search, shape); status != 0) {
    return status;
  }
  out.sql = "SELECT count(*), coalesce(sum(CASE WHEN file_count > 1 THEN 1 ELSE 0 END), 0) FROM joints" + where;
  return 0;
}

}  // namespace kestrova
