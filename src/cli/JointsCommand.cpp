#include "cli/JointsCommand.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "check/JointCheck.h"
#include "check/ProcedureLibrary.h"
#include "cli/CliCommand.h"
#include "cli/JointJson.h"
#include "platform/OverlayProfile.h"
#include "platform/Printf.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/TickClock.h"
#include "register/OpenJointStore.h"
#include "register/SummaryCsv.h"
#include "report/CKestrovaDoc.h"
#include "report/PressureUnits.h"
#include "report/ReportFolder.h"

namespace kestrova {
namespace {

constexpr const char* kCaption = "Joint Register";
// Pages are walked by offset, and each costs what it skips: pages of a
// few thousand keep that small beside the cost of the rows themselves.
constexpr std::int64_t kPageSize = 2000;

void Write(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// One message line "Joint Register: TEXT" in UTF-8, line breaks as " / ".
void Say(std::FILE* err, std::string_view utf8) {
  std::string line = std::string(kCaption) + ": ";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    line += c == '\n' || c == '\r' ? std::string(" / ") : std::string(1, c);
  }
  line += '\n';
  Write(err, line);
  std::fflush(err);
}

// 1284 -> "1,284".
std::string Thousands(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return n < 0 ? "-" + digits : digits;
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
  return Thousands(n) + " " + (n == 1 ? one : many);
}

bool IsPostgresLocation(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
         location.find("dbname=") != std::string_view::npos;
}

// YYYY-MM-DD of a day that exists.
bool IsIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto number = [&](std::size_t at, std::size_t n) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + n, value);
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

std::optional<JointColumn> ColumnNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, JointColumn> kNames[] = {
      {"date", JointColumn::DateTime},     {"job", JointColumn::Job},         {"joint", JointColumn::Joint},
      {"operator", JointColumn::Employee}, {"machine", JointColumn::Machine}, {"pipe", JointColumn::Pipe},
      {"status", JointColumn::Status},     {"family", JointColumn::Family},   {"folder", JointColumn::Folder},
      {"files", JointColumn::Files},       {"check", JointColumn::Check}};
  for (const auto& [text, column] : kNames) {
    if (text == name) return column;
  }
  return std::nullopt;
}

// ---- Passwords in connection strings -------------------------------------

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Redaction {
  std::string shown;
  std::vector<std::string> secrets;
};

Redaction Redact(const std::string& location) {
  Redaction r;
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) {
    const std::size_t start = location.find("://") + 3;
    std::size_t end = location.find_first_of("/?#", start);
    if (end == std::string::npos) end = location.size();
    std::string authority = location.substr(start, end - start);
    std::string rest = location.substr(end);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
      if (const std::size_t colon = authority.find(':'); colon < at) {
        const std::string secret = authority.substr(colon + 1, at - colon - 1);
        r.secrets.push_back(secret);
        r.secrets.push_back(PercentDecoded(secret));
        authority.erase(colon, at - colon);
      }
    }
    // A password=... parameter of the query goes too, with its separator.
    if (const std::size_t query = rest.find('?'); query != std::string::npos) {
      std::string kept;
      std::size_t i = query + 1;
      while (i <= rest.size()) {
        std::size_t amp = rest.find('&', i);
        if (amp == std::string::npos) amp = rest.size();
        const std::string pair = rest.substr(i, amp - i);
        if (pair.starts_with("password=")) {
          r.secrets.push_back(pair.substr(9));
          r.secrets.push_back(PercentDecoded(pair.substr(9)));
        } else if (!pair.empty()) {
          kept += (kept.empty() ? "" : "&") + pair;
        }
        i = amp + 1;
      }
      rest = rest.substr(0, query) + (kept.empty() ? "" : "?" + kept);
    }
    r.shown = location.substr(0, start) + authority + rest;
    return r;
  }
  if (!IsPostgresLocation(location)) {
    r.shown = location;
    return r;
  }
  // key=value pairs: a value is a word, or quoted with \' and \\ inside.
  std::string shown;
  std::size_t i = 0;
  while (i < location.size()) {
    const std::size_t keyStart = location.find_first_not_of(" \t\n", i);
    if (keyStart == std::string::npos) break;
    std::size_t eq = location.find('=', keyStart);
    if (eq == std::string::npos) {
      shown += (shown.empty() ? "" : " ") + location.substr(keyStart);
      break;
    }
    std::string key = location.substr(keyStart, eq - keyStart);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::size_t v = location.find_first_not_of(" \t", eq + 1);
    if (v == std::string::npos) v = location.size();
    std::string value;
    std::size_t end = v;
    if (v < location.size() && location[v] == '\'') {
      end = v + 1;
      while (end < location.size() && location[end] != '\'') {
        if (location[end] == '\\' && end + 1 < location.size()) ++end;
        value += location[end++];
      }
      if (end < location.size()) ++end;
    } else {
      end = location.find_first_of(" \t\n", v);
      if (end == std::string::npos) end = location.size();
      value = location.substr(v, end - v);
    }
    if (key == "password") {
      r.secrets.push_back(value);
    } else {
      shown += (shown.empty() ? "" : " ") + location.substr(keyStart, end - keyStart);
    }
    i = end;
  }
  r.shown = shown;
  return r;
}

// A store's message with the location shown without its password, and
// the password itself nowhere.
std::string Scrubbed(std::string message, const std::string& location) {
  const Redaction r = Redact(location);
  const auto replaceAll = [&message](const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size())) {
      message.replace(at, from.size(), to);
    }
  };
  if (r.shown != location) replaceAll(location, r.shown);
  // Very short secrets would hit ordinary words; they are rare enough in a
  // message that the location's own replacement covers them.
  for (const std::string& secret : r.secrets) {
    if (secret.size() >= 4) replaceAll(secret, "***");
  }
  return message;
}

// ---- Opening and failures -------------------------------------------------

std::string WithRebuildHint(std::string message) {
  if (message.find("--rebuild") == std::string::npos) {
    message += (message.empty() || message.ends_with('.') ? " " : ". ");
    message +=
        "Run \"kestrova-cli joints scan --rebuild\" to set it aside and build the register again from the report "
        "files.";
  }
  return message;
}

// Says what went wrong with the store and answers the exit status.
int StoreFailure(std::FILE* err, int status, const std::string& message, const std::string& location) {
  std::string text = Scrubbed(message, location);
  if (text.empty()) text = Printf("The joint register failed (%d).", status);
  if (status == kStoreCorrupt) text = WithRebuildHint(std::move(text));
  Say(err, text);
  return kExitFailed;
}

std::string RegisterLocation(const CliOptions& options, Profile& profile) {
  if (options.joints.database) return *options.joints.database;
  return profile.GetProfileString(kSettingsSection, kKeyRegisterDatabase, "");
}

// ---- Scan -----------------------------------------------------------------

class ScanReporter {
 public:
  explicit ScanReporter(std::FILE* err) : err_(err), show_(::isatty(::fileno(err)) != 0) {}
  ~ScanReporter() { EndLine(); }
  ScanProgress Callback() {
    return [this](std::int64_t done, std::int64_t found) {
      if (!show_) return true;
      const auto now = MonotonicClock::Instance().NowMs();
      if (dirty_ && now - shownAt_ < 100 && done != found) return true;
      shownAt_ = now;
      std::fprintf(err_, "\rScanning: %s of %s files", Thousands(done).c_str(), Thousands(found).c_str());
      std::fflush(err_);
      dirty_ = true;
      return true;
    };
  }
  // The last count, whether or not the store reported it, so that the
  // line under the summary says how far the scan went.
  void Finish(std::int64_t found) {
    if (!show_) return;
    std::fprintf(err_, "\rScanning: %s of %s files", Thousands(found).c_str(), Thousands(found).c_str());
    dirty_ = true;
    EndLine();
  }
  void EndLine() {
    if (std::exchange(dirty_, false)) std::fputc('\n', err_);
  }

 private:
  std::FILE* err_;
  bool show_;
  bool dirty_ = false;
  std::uint64_t shownAt_ = 0;
};

std::string FolderToScan(const CliOptions& options, Profile& profile, std::FILE* err) {
  std::string folder;
  if (!options.operands.empty()) {
    folder = options.operands.front();
  } else {
    StreamPrompts prompts(err);
    folder = ReportFolder(profile, prompts).StoredReportFolder();
  }
  if (folder.empty()) return {};
  std::error_code error;
  std::string full = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error) return folder;
  while (full.size() > 1 && full.ends_with('/')) full.pop_back();
  return full;
}

int RunScan(const CliOptions& options, Profile& profile, const std::string& location, std::FILE* err) {
  const std::string folder = FolderToScan(options, profile, err);
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    Say(err, "Cannot scan " + (folder.empty() ? std::string("the report folder") : folder) + ": it is not a folder.");
    return kExitFailed;
  }
  const StoreIdentity identity = StoreIdentity::OfThisProcess();
  OpenedStore opened = OpenJointStore(location, identity);
  if (options.joints.rebuild) {
    if (opened.status == kStoreCorrupt && !IsPostgresLocation(location)) {
      const std::string path = location.empty() ? DefaultRegisterPath() : location;
      std::string movedTo;
      if (const int status = SetAsideDamagedRegister(path, movedTo); status != 0) {
        Say(err, "Could not set the damaged register " + path + " aside: " + std::strerror(-status));
        return kExitFailed;
      }
      Say(err, "The damaged register was moved to " + movedTo + "; a new one is built from the report files.");
      opened = OpenJointStore(location, identity);
    } else if (opened.store) {
      if (const int status = opened.store->Clear(); status != 0) {
        return StoreFailure(err, status, opened.store->LastError(), location);
      }
    }
  }
  if (!opened.store) return StoreFailure(err, opened.status, opened.error, location);

  ScanSummary summary;
  int status = 0;
  {
    ScanReporter reporter(err);
    status = opened.store->Scan(folder, summary, reporter.Callback());
    if (status == 0) reporter.Finish(summary.seen);
  }
  if (status != 0) return StoreFailure(err, status, opened.store->LastError(), location);
  Write(err, "Scanned " + Counted(summary.seen, "file", "files") + ": " + Thousands(summary.read) +
                 " new or changed, " + Thousands(summary.unchanged) + " unchanged, " + Thousands(summary.removed) +
                 " removed, " + Thousands(summary.unreadable) + " unreadable\n");
  return kExitDone;
}

// ---- Listing --------------------------------------------------------------

// Width on a terminal: one a code point.
std::size_t Width(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A text from a record may hold control characters; on a terminal they
// would break the table.
std::string Shown(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  }
  return out;
}

std::vector<std::string> TableCells(const JointEntry& e) {
  return {Shown(e.dateTime),
          Shown(e.job),
          e.jointNumber ? std::to_string(*e.jointNumber) : std::string(),
          Shown(e.employee),
          Shown(e.machineId),
          Shown(e.pipe),
          Shown(e.status),
          std::string(FamilyName(e.family)),
          Shown(e.folder),
          std::to_string(e.fileCount),
          e.checkVerdict};
}

std::string TableLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    if (i + 1 < cells.size()) line += std::string(widths[i] - Width(cells[i]) + 2, ' ');
  }
  while (line.ends_with(' ')) line.pop_back();
  return line + "\n";
}

int ListJoints(const CliOptions& options, Profile& profile, const std::string& location, std::FILE* out,
               std::FILE* err) {
  OpenedStore opened = OpenJointStore(location, StoreIdentity::OfThisProcess());
  if (!opened.store) return StoreFailure(err, opened.status, opened.error, location);
  JointStore& store = *opened.store;
  const JointsOptions& j = options.joints;
  const int unit = profile.GetProfileInt(kSettingsSection, kKeyPressureUnit, kUnitPsi);
  const bool table = j.format == "table";

  JointCounts counts;
  if (const int status = store.Count(j.filter, counts); status != 0)
    return StoreFailure(err, status, store.LastError(), location);

  // The table is aligned over all its rows: only their cells are kept.
  std::vector<std::vector<std::string>> cells;
  std::vector<std::int64_t> ids;
  if (j.format == "csv") Write(out, SummaryCsvHeader(unit));
  JointQuery query{j.filter, j.sortBy, j.descending, 0, kPageSize};
  for (;;) {
    std::vector<JointEntry> page;
    if (const int status = store.Query(query, page); status != 0)
      return StoreFailure(err, status, store.LastError(), location);
    for (JointEntry& entry : page) {
      if (j.format == "csv") {
        Write(out, SummaryCsvRow(entry, unit));
      } else if (j.format == "json") {
        Write(out, JointJsonLine(entry));
      } else {
        cells.push_back(TableCells(entry));
        ids.push_back(entry.id);
      }
    }
    if (static_cast<std::int64_t>(page.size()) < query.limit) break;
    query.offset += static_cast<std::int64_t>(page.size());
  }

  if (table) {
    const std::vector<std::string> header = {"Date and Time", "Job",    "Joint",  "Operator", "Machine", "Pipe",
                                             "Status",        "Family", "Folder", "Files",    "Check"};
    std::vector<std::size_t> widths(header.size());
    for (std::size_t i = 0; i < header.size(); ++i) widths[i] = Width(header[i]);
    for (const std::vector<std::string>& row : cells) {
      for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    }
    Write(out, TableLine(header, widths));
    for (std::size_t r = 0; r < cells.size(); ++r) {
      Write(out, TableLine(cells[r], widths));
      if (!j.filter.duplicatesOnly) continue;
      std::vector<FileEntry> files;
      if (const int status = store.FilesOf(ids[r], files); status != 0)
        return StoreFailure(err, status, store.LastError(), location);
      for (const FileEntry& file : files) Write(out, "    " + Shown(file.path) + "\n");
    }
    Write(out, Counted(counts.joints, "joint", "joints") + ", " +
                   Counted(counts.duplicates, "duplicate", "duplicates") + "\n");
  }
  std::fflush(out);

  if (table || j.unreadable) {
    std::vector<FileEntry> unreadable;
    if (const int status = store.Unreadable(unreadable); status != 0)
      return StoreFailure(err, status, store.LastError(), location);
    for (const FileEntry& file : unreadable) Write(err, "Not a report: " + file.path + ": " + file.reason + "\n");
  }
  return kExitDone;
}

// ---- Choosing a procedure -------------------------------------------------

int SetProcedure(const CliOptions& options, const std::string& location, std::FILE* out, std::FILE* err) {
  const JointsOptions& j = options.joints;
  const bool job = !j.filter.job.empty();
  const ProcedureScope scope = job ? ProcedureScope::Job : ProcedureScope::Folder;
  const std::string key = job ? j.filter.job : j.filter.folder;
  const std::string name = j.setProcedure.value_or("");
  if (!name.empty()) {
    const ProcedureLibrary library = ProcedureLibrary::ForThisProgram();
    if (library.Find(name) == nullptr) {
      std::string known;
      for (const Procedure& p : library.Procedures()) known += (known.empty() ? "" : ", ") + p.name;
      Say(err, "There is no procedure \"" + name + "\"; the procedures are: " + (known.empty() ? "none" : known) +
                   " (kestrova-cli procedures lists them).");
      return kExitFailed;
    }
  }
  OpenedStore opened = OpenJointStore(location, StoreIdentity::OfThisProcess());
  if (!opened.store) return StoreFailure(err, opened.status, opened.error, location);
  RecheckSummary summary;
  if (const int status = opened.store->SetProcedure(scope, key, name, summary); status != 0)
    return StoreFailure(err, status, opened.store->LastError(), location);
  const std::string what = std::string(job ? "Job" : "Folder") + " \"" + Shown(key) + "\": ";
  std::string line =
      what + (name.empty() ? std::string("its procedure choice cleared") : "procedure \"" + name + "\" chosen");
  line += "; " + Counted(summary.checked, "joint", "joints") + " checked again";
  if (summary.kept > 0)
    line += ", " + Counted(summary.kept, "joint keeps", "joints keep") + " its last verdict (its file is gone)";
  Write(out, line + "\n");
  return kExitDone;
}

// "FAIL", "WARN", "PASS", "NOT-CHECKED" in any case: the verdict's name
// as the register keeps it, a hyphen for its space on the command line.
std::optional<std::string> VerdictNamed(std::string_view text) {
  for (const Verdict verdict : {Verdict::Fail, Verdict::Warn, Verdict::Pass, Verdict::NotChecked}) {
    std::string word(VerdictName(verdict));
    std::replace(word.begin(), word.end(), ' ', '-');
    if (AsciiLowercase(text) == AsciiLowercase(word)) return std::string(VerdictName(verdict));
  }
  return std::nullopt;
}

}  // namespace

std::string RedactedLocation(const std::string& location) {
  return Redact(location).shown;
}

namespace {

// A filter text: taken as it is, whatever it holds.
CliOption FilterTextOption(std::string name, std::string value, std::string help, std::string takes,
                           std::string JointFilter::*field) {
  return ValueOption(std::move(name), std::move(value), std::move(help), std::move(takes),
                     [field](CliOptions& o, std::string_view text) {
                       o.joints.filter.*field = std::string(text);
                       return true;
                     });
}

CliOption DatabaseOption() {
  return ValueOption("--database", "LOCATION", "the register: a SQLite file or a postgresql:// connection string",
                     "--database takes a SQLite file or a postgresql:// connection string",
                     [](CliOptions& o, std::string_view location) {
                       if (location.empty()) return false;
                       o.joints.database = std::string(location);
                       return true;
                     });
}

CliOption DateBoundOption(const std::string& name, std::string help, std::string JointFilter::*field) {
  return ValueOption(name, "YYYY-MM-DD", std::move(help), name + " takes a date YYYY-MM-DD",
                     [field](CliOptions& o, std::string_view text) {
                       if (!IsIsoDate(std::string(text))) return false;
                       o.joints.filter.*field = std::string(text);
                       return true;
                     });
}

}  // namespace

CliCommand JointsCommandRow() {
  return {
      "joints",
      {"kestrova-cli joints  [--job J] [--joint N] [--operator O] [--machine M] [--pipe P] [--folder F]",
       "                     [--text T] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--family F] [--status S]",
       "                     [--duplicates] [--sort COLUMN] [--descending] [--format table|csv|json]",
       "                     [--check FAIL|WARN|PASS|NOT-CHECKED]",
       "                     [--unit " + PressureUnitWords("|", "|") + "] [--unreadable] [--database LOCATION]",
       "kestrova-cli joints  (--set-procedure NAME | --clear-procedure) (--job J | --folder F)",
       "                     [--database LOCATION]"},
      "joints   lists the joints of the joint register that match every filter\n"
      "         given (texts match literally, as a part, without regard to case;\n"
      "         --text looks in job, joint, operator, machine and passport), sorted\n"
      "         by date and time (--sort date|job|joint|operator|machine|pipe|status|\n"
      "         family|folder|files|check), as a table with the counts on its last line,\n"
      "         the summary CSV (RFC 4180, UTF-8, one row a joint with its target and\n"
      "         actual values in the unit) or JSON lines (values in psi, \u00b0F and\n"
      "         seconds); --duplicates keeps the joints held by more than one file\n"
      "         (the table lists their files). Files of the register that are no\n"
      "         report are listed on stderr after a table, after csv or json only\n"
      "         with --unreadable. The register is --database (a SQLite file or a\n"
      "         postgresql:// connection string, its password best kept in\n"
      "         ~/.pgpass), else the setting, else the default SQLite file.\n"
      "         Each joint is checked against its job's procedure, else its\n"
      "         folder's, else generic-pe-butt-fusion; --check keeps the joints of\n"
      "         that verdict. --set-procedure NAME with --job J (the job exactly) or\n"
      "         --folder F (a download folder's name exactly) chooses the procedure\n"
      "         of those joints and checks them again from their files;\n"
      "         --clear-procedure takes the choice back\n",
      {FilterTextOption("--job", "J", "joints whose job number holds J", "--job takes a text", &JointFilter::job),
       ValueOption("--joint", "N", "the joints numbered N", "--joint takes a joint number",
                   [](CliOptions& o, std::string_view text) {
                     int number = 0;
                     const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                                      [](char c) { return c >= '0' && c <= '9'; });
                     if (!digits || std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc())
                       return false;
                     o.joints.filter.joint = std::to_string(number);
                     return true;
                   }),
       FilterTextOption("--operator", "O", "joints whose employee number holds O", "--operator takes a text",
                        &JointFilter::employee),
       FilterTextOption("--machine", "M", "joints whose machine holds M", "--machine takes a text",
                        &JointFilter::machine),
       FilterTextOption("--pipe", "P", "joints whose pipe holds P", "--pipe takes a text", &JointFilter::pipe),
       FilterTextOption("--folder", "F", "joints of the download folders whose name holds F",
                        "--folder takes a download folder's name", &JointFilter::folder),
       FilterTextOption("--text", "T", "joints whose job, joint, operator, machine or passport holds T",
                        "--text takes a text", &JointFilter::text),
       DateBoundOption("--from", "joints of that day or later", &JointFilter::from),
       DateBoundOption("--to", "joints of that day or earlier", &JointFilter::to),
       ValueOption("--family", "F", "controller, logger-packed or logger-fixed",
                   "--family takes controller, logger-packed or logger-fixed",
                   [](CliOptions& o, std::string_view name) {
                     const auto family = FamilyFromName(std::string(name));
                     if (!family) return false;
                     o.joints.filter.family = family;
                     return true;
                   }),
       FilterTextOption("--status", "S", "joints of that status", "--status takes a status, e.g. Complete or Fail",
                        &JointFilter::status),
       FlagOption("--duplicates", "only the joints held by more than one file",
                  [](CliOptions& o) { o.joints.filter.duplicatesOnly = true; }),
       ValueOption("--sort", "COLUMN",
                   "date, job, joint, operator, machine, pipe, status, family, folder, files or check",
                   "--sort takes date, job, joint, operator, machine, pipe, status, family, folder, files or check",
                   [](CliOptions& o, std::string_view name) {
                     const auto column = ColumnNamed(std::string(name));
                     if (!column) return false;
                     o.joints.sortBy = *column;
                     return true;
                   }),
       FlagOption("--descending", "the last first", [](CliOptions& o) { o.joints.descending = true; }),
       ValueOption("--format", "table|csv|json", "a table (the default), the summary CSV or JSON lines",
                   "--format takes table, csv or json",
                   [](CliOptions& o, std::string_view format) {
                     if (format != "table" && format != "csv" && format != "json") return false;
                     o.joints.format = std::string(format);
                     return true;
                   }),
       ValueOption("--check", "VERDICT", "joints whose procedure check gave FAIL, WARN, PASS or NOT-CHECKED",
                   "--check takes FAIL, WARN, PASS or NOT-CHECKED",
                   [](CliOptions& o, std::string_view text) {
                     const auto verdict = VerdictNamed(text);
                     if (!verdict) return false;
                     o.joints.filter.check = *verdict;
                     return true;
                   }),
       ValueOption("--set-procedure", "NAME", "choose the procedure of the joints of --job or --folder",
                   "--set-procedure takes a procedure's name",
                   [](CliOptions& o, std::string_view name) {
                     if (name.empty()) return false;
                     o.joints.setProcedure = std::string(name);
                     return true;
                   }),
       FlagOption("--clear-procedure", "take back the procedure chosen for --job or --folder",
                  [](CliOptions& o) { o.joints.clearProcedure = true; }),
       UnitOption(),
       FlagOption("--unreadable", "list the files that are no report on stderr after csv or json too",
                  [](CliOptions& o) { o.joints.unreadable = true; }),
       DatabaseOption()},
      [](const CliOptions& o) -> std::string {
        const JointsOptions& j = o.joints;
        if (!o.operands.empty()) return "unknown word '" + o.operands.front() + "' for joints";
        if (!j.filter.from.empty() && !j.filter.to.empty() && j.filter.from > j.filter.to)
          return "--from is later than --to";
        if (j.setProcedure || j.clearProcedure) {
          if (j.setProcedure && j.clearProcedure) return "--set-procedure and --clear-procedure exclude each other";
          if (j.filter.job.empty() == j.filter.folder.empty())
            return "--set-procedure and --clear-procedure take either --job or --folder";
        }
        return "";
      },
      [](const CliOptions& o, CliContext& c) { return RunJoints(o, c.stored, c.out, c.err); }};
}

CliCommand JointsScanCommandRow() {
  return {
      "joints scan",
      {"kestrova-cli joints scan [--rebuild] [--report-folder DIR] [--database LOCATION] [DIR]"},
      "joints scan  indexes the report files under DIR (default: the report folder)\n"
      "         into the register: new and changed files are read, files gone are\n"
      "         dropped; --rebuild starts the register afresh (a damaged SQLite file\n"
      "         is set aside, never deleted)\n"
      "extract and download add the reports they write to the register\n",
      {FlagOption("--rebuild", "start the register afresh", [](CliOptions& o) { o.joints.rebuild = true; }),
       ReportFolderOption(), DatabaseOption()},
      [](const CliOptions& o) -> std::string { return o.operands.size() > 1 ? "joints scan takes one folder" : ""; },
      [](const CliOptions& o, CliContext& c) {
        CliOptions scan = o;
        scan.joints.scan = true;
        return RunJoints(scan, c.stored, c.out, c.err);
      }};
}

int RunJoints(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  const std::string location = RegisterLocation(options, profile);
  if (options.joints.scan) return RunScan(options, profile, location, err);
  if (options.joints.setProcedure || options.joints.clearProcedure) return SetProcedure(options, location, out, err);
  return ListJoints(options, profile, location, out, err);
}

void AddToRegister(const std::vector<std::string>& paths, Profile& profile, std::FILE* err) {
  if (paths.empty()) return;
  const std::string location = profile.GetProfileString(kSettingsSection, kKeyRegisterDatabase, "");
  std::vector<std::string> full;
  full.reserve(paths.size());
  for (const std::string& path : paths) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    full.push_back(error ? path : absolute.lexically_normal().string());
  }
  const auto warn = [&](const std::string& why) {
    Say(err, "The reports were written but not added to the joint register: " + Scrubbed(why, location));
  };
  OpenedStore opened = OpenJointStore(location, StoreIdentity::OfThisProcess());
  if (!opened.store) {
    warn(opened.status == kStoreCorrupt ? WithRebuildHint(opened.error) : opened.error);
    return;
  }
  if (const int status = opened.store->AddFiles(full); status != 0) {
    const std::string& why = opened.store->LastError();
    warn(status == kStoreCorrupt ? WithRebuildHint(why) : why);
  }
}

}  // namespace kestrova
