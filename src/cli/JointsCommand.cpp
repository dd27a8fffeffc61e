#include "cli/JointsCommand.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/JointJson.h"
#include "platform/OverlayProfile.h"
#include "platform/Printf.h"
#include "platform/StreamPrompts.h"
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
      {"files", JointColumn::Files}};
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
          std::to_string(e.fileCount)};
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
    const std::vector<std::string> header = {"Date and Time", "Job",    "Joint",  "Operator", "Machine",
                                             "Pipe",          "Status", "Family", "Folder",   "Files"};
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

}  // namespace

std::string RedactedLocation(const std::string& location) {
  return Redact(location).shown;
}

CliParse ParseJoints(const std::vector<std::string>& args) {
  CliParse result;
  CliOptions& o = result.options;
  JointsOptions& j = o.joints;
  o.command = "joints";
  std::size_t i = 1;
  if (i < args.size() && args[i] == "scan") {
    j.scan = true;
    ++i;
  }
  const auto fail = [&result](std::string text) {
    result.error = std::move(text);
    return result;
  };
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Filter texts are taken as they are, whatever they hold.
    const auto text = [&](std::string& into) {
      const auto v = value();
      if (!v) return false;
      into = *v;
      return true;
    };
    if (word == "--") {
      o.operands.insert(o.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    if (!word.starts_with("--")) {
      o.operands.push_back(word);
      continue;
    }
    if (j.scan && word == "--rebuild") {
      j.rebuild = true;
    } else if (j.scan && word == "--report-folder") {
      const auto v = value();
      if (!v || v->empty()) return fail("--report-folder takes a folder");
      o.reportFolder = *v;
    } else if (word == "--database") {
      const auto v = value();
      if (!v || v->empty()) return fail("--database takes a SQLite file or a postgresql:// connection string");
      j.database = *v;
    } else if (j.scan) {
      return fail("unknown option '" + word + "' for joints scan");
    } else if (word == "--job") {
      if (!text(j.filter.job)) return fail("--job takes a text");
    } else if (word == "--operator") {
      if (!text(j.filter.employee)) return fail("--operator takes a text");
    } else if (word == "--machine") {
      if (!text(j.filter.machine)) return fail("--machine takes a text");
    } else if (word == "--status") {
      if (!text(j.filter.status)) return fail("--status takes a status, e.g. Complete or Fail");
    } else if (word == "--pipe") {
      if (!text(j.filter.pipe)) return fail("--pipe takes a text");
    } else if (word == "--folder") {
      if (!text(j.filter.folder)) return fail("--folder takes a download folder's name");
    } else if (word == "--text") {
      if (!text(j.filter.text)) return fail("--text takes a text");
    } else if (word == "--joint") {
      const auto v = value();
      int number = 0;
      const bool digits =
          v && !v->empty() && std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits || std::from_chars(v->data(), v->data() + v->size(), number).ec != std::errc())
        return fail("--joint takes a joint number");
      j.filter.joint = std::to_string(number);
    } else if (word == "--from" || word == "--to") {
      const auto v = value();
      if (!v || !IsIsoDate(*v)) return fail(word + " takes a date YYYY-MM-DD");
      (word == "--from" ? j.filter.from : j.filter.to) = *v;
    } else if (word == "--family") {
      const auto v = value();
      const auto family = v ? FamilyFromName(*v) : std::nullopt;
      if (!family) return fail("--family takes controller, logger-packed or logger-fixed");
      j.filter.family = family;
    } else if (word == "--duplicates") {
      j.filter.duplicatesOnly = true;
    } else if (word == "--format") {
      const auto v = value();
      if (v != "table" && v != "csv" && v != "json") return fail("--format takes table, csv or json");
      j.format = *v;
    } else if (word == "--unit") {
      const auto v = value();
      const PressureUnitInfo* unit = v ? PressureUnitOfWord(*v) : nullptr;
      if (unit == nullptr) return fail("--unit takes " + PressureUnitWords(", ", " or "));
      o.pressureUnit = unit->setting;
    } else if (word == "--sort") {
      const auto v = value();
      const auto column = v ? ColumnNamed(*v) : std::nullopt;
      if (!column)
        return fail("--sort takes date, job, joint, operator, machine, pipe, status, family, folder or files");
      j.sortBy = *column;
    } else if (word == "--descending") {
      j.descending = true;
    } else if (word == "--unreadable") {
      j.unreadable = true;
    } else {
      return fail("unknown option '" + word + "' for joints");
    }
  }
  if (j.scan && o.operands.size() > 1) return fail("joints scan takes one folder");
  if (!j.scan && !o.operands.empty()) return fail("unknown word '" + o.operands.front() + "' for joints");
  if (!j.filter.from.empty() && !j.filter.to.empty() && j.filter.from > j.filter.to)
    return fail("--from is later than --to");
  return result;
}

int RunJoints(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  const std::string location = RegisterLocation(options, profile);
  if (options.joints.scan) return RunScan(options, profile, location, err);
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
