#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/JointRecord.h"

namespace kestrova {

// The joint register: an index over report files, never their truth. Every
// entry can be rebuilt from the files; the files are never written here.
//
// One joint is one set of record bytes (one SHA-256); the files that hold
// those bytes are its files, so a day downloaded twice is each joint once
// with two files. Texts are UTF-8 (the records' Windows-1252 converted).

// A register entry of one joint, with the columns the register shows.
struct JointEntry {
  std::int64_t id = 0;
  std::string sha256;  // lower-case hex
  std::string identifier;
  ReportFamily family = ReportFamily::Controller;
  std::string dateTime;  // "YYYY-MM-DD HH:MM:SS"; "" when the record's date is not a date
  std::optional<int> jointNumber;
  std::string job, employee, passport, machineId, machineModel, pipe, fusionSpec;
  std::string status;  // as the report names it; "" for data loggers
  std::optional<int> statusCode;
  bool simulation = false;  // the status byte marks a simulated weld
  std::uint32_t sampleCount = 0;
  double recordingSeconds = 0;
  // The first of its files by path, the folder that file is in (its
  // download folder) and how many files hold the same bytes.
  std::string path;
  std::string folder;
  int fileCount = 0;
  // In the order of JointValueColumns() (register/JointValues.h).
  std::vector<std::optional<double>> values;
  // The procedure check of the record (register/RegisterCheck.h): the
  // verdict ("PASS", "WARN", "FAIL", "NOT CHECKED"), the procedure it was
  // checked against and the first failing (or warning) finding's sentence,
  // or why the joint was not checked.
  std::string checkVerdict = "NOT CHECKED";
  std::string checkProcedure;
  std::string checkSentence;
};

// A file the register knows: readable (jointId set) or not (reason set).
struct FileEntry {
  std::string path;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::optional<std::int64_t> jointId;
  std::string reason;  // why the file could not be read as a report
  std::string user;    // who added it
  std::string host;    // on which machine; the path is a path there
};

// A filter: every field that is set must hold. Texts match literally, as
// a part of the column, without regard to case; nothing in them is ever
// taken for SQL or for a pattern character.
struct JointFilter {
  std::string text;  // in job, joint number, operator, machine or passport
  std::string job, employee, machine;
  std::string joint;     // a whole number is that joint number; other text a part of it
  std::string from, to;  // "YYYY-MM-DD", both days included
  std::optional<ReportFamily> family;
  std::string status;  // the status text, e.g. "Complete" or "Fail" for every failure
  std::string pipe;
  std::string folder;
  bool duplicatesOnly = false;  // joints held by more than one file
  std::string check;            // a verdict exactly: "PASS", "WARN", "FAIL" or "NOT CHECKED"
};

enum class JointColumn { DateTime, Job, Joint, Employee, Machine, Pipe, Status, Family, Folder, Files, Check };

// The procedure a joint is checked against is its job's choice, else its
// download folder's, else the register's default. A job is its job text
// exactly, a folder its name as the Folder column shows it.
enum class ProcedureScope { Job, Folder };
struct ProcedureChoice {
  ProcedureScope scope = ProcedureScope::Job;
  std::string key;
  std::string procedure;
};
// What choosing a procedure checked again.
struct RecheckSummary {
  std::int64_t checked = 0;  // joints whose file was read and checked
  std::int64_t kept = 0;     // joints whose file is gone (or changed): the last verdict kept
};

struct JointQuery {
  JointFilter filter;
  JointColumn sortBy = JointColumn::DateTime;
  bool descending = false;
  std::int64_t offset = 0;
  std::int64_t limit = 100;
};

struct JointCounts {
  std::int64_t joints = 0;      // matching the filter
  std::int64_t duplicates = 0;  // of those, held by more than one file
  std::int64_t unreadable = 0;  // files of the register that are no report (not filtered)
};

struct ScanSummary {
  std::int64_t seen = 0;       // report files found
  std::int64_t read = 0;       // new or changed, read again
  std::int64_t unchanged = 0;  // same path, size and time: not read
  std::int64_t removed = 0;    // gone from disk, gone from the register
  std::int64_t unreadable = 0;
};
// Called now and then during a scan with the files done and found so far;
// answering false stops the scan (what was done so far is kept).
using ScanProgress = std::function<bool(std::int64_t done, std::int64_t found)>;

// Status codes beyond the negative errnos.
inline constexpr int kStoreFailed = -1000;       // the database said no; LastError says why
inline constexpr int kStoreCorrupt = -1001;      // the SQLite file is damaged: rebuild it
inline constexpr int kStoreTooNew = -1002;       // the schema is of a newer program
inline constexpr int kStoreStopped = -1003;      // the progress callback stopped the scan
inline constexpr int kStoreUnsupported = -1004;  // this store cannot do that

// Every method answers 0 or a negative status; the message of the last
// failure is in LastError().
class JointStore {
 public:
  virtual ~JointStore() = default;

  // Indexes the report files (*.wdx) under folder, recursively and
  // incrementally: a file whose path, size and modification time are what
  // the register holds is not read again; files under folder that are gone
  // leave the register. Safe while another process scans the same folder.
  virtual int Scan(const std::string& folder, ScanSummary& summary, const ScanProgress& progress = {}) = 0;
  // Adds or refreshes single files (written by an extraction or download).
  virtual int AddFiles(const std::vector<std::string>& paths) = 0;

  virtual int Query(const JointQuery& query, std::vector<JointEntry>& out) = 0;
  virtual int Count(const JointFilter& filter, JointCounts& out) = 0;
  virtual int FilesOf(std::int64_t jointId, std::vector<FileEntry>& out) = 0;
  virtual int Unreadable(std::vector<FileEntry>& out) = 0;

  // Empties the register (the report files stay), e.g. before a rebuild.
  virtual int Clear() = 0;

  // Chooses the procedure of a job's or folder's joints ("" clears the
  // choice) and checks those joints again from their files on this host.
  virtual int SetProcedure(ProcedureScope scope, const std::string& key, const std::string& procedure,
                           RecheckSummary& summary) {
    (void)scope, (void)key, (void)procedure, (void)summary;
    return kStoreUnsupported;
  }
  // Every choice, jobs first, each sorted by key.
  virtual int ProcedureChoices(std::vector<ProcedureChoice>& out) {
    out.clear();
    return kStoreUnsupported;
  }

  virtual const std::string& LastError() const = 0;
};

}  // namespace kestrova
