#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "register/JointStore.h"

namespace kestrova {

// What both stores do with the report files themselves, so that the SQLite
// file and the PostgreSQL server walk, stat and read them identically.

// A report file found on disk: its canonical path, the name of the folder
// it is in (its download folder), its size and modification time.
struct FoundFile {
  std::string path;
  std::string folder;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
};

// Whether a name is a report file's: ending in ".wdx", in any case.
bool IsReportFileName(const std::string& name);

// The folder's canonical path (symbolic links and "." / ".." resolved), or
// a negative errno with a sentence in error.
int CanonicalFolder(const std::string& folder, std::string& canonical, std::string& error);

// Every regular report file under a canonical folder, recursively, sorted
// by path. Symbolic links to folders are not followed (so a link back up
// cannot make a loop); a FIFO or a device named *.wdx is never opened. A
// subfolder that cannot be listed is passed over: its files stay in the
// register, since nothing says they are gone.
int WalkReportFiles(const std::string& canonicalFolder, std::vector<FoundFile>& out, std::string& error);

// The largest file read as a report: far beyond any record the equipment
// writes (a data-logger record of hours of samples is well under 1 MiB).
inline constexpr std::int64_t kLargestReportFile = 64 * 1024 * 1024;

// A report file read: its joint, or why it is none.
struct ReadFile {
  FoundFile file;  // size and time as they were when it was read
  std::optional<JointEntry> joint;
  std::string reason;
  bool readFailed = false;  // the file could not be read at all (tried again by every scan)
};
// Reads and parses one file; stat first, then open without blocking and
// check again that it is a regular file, so that nothing can make a scan
// hang on a FIFO put where a report was. With a checker, the joint is
// checked from the bytes read (against its job's or folder's procedure).
class RegisterChecker;
ReadFile ReadReportFile(const FoundFile& file, int currentYear, const RegisterChecker* checker = nullptr);

// The register's columns of a record; texts UTF-8. The machine model shows
// the equipment's 0xFD as ², as the report does; the date is the record's
// with the two-digit year read against currentYear ("" when it is no date).
JointEntry EntryOf(const JointRecord& record, int currentYear);

// The name of the folder a path is in.
std::string FolderOfPath(const std::string& path);

// A path as the register keeps it: the file system's bytes when they are
// UTF-8 (they nearly always are), otherwise with each byte that is not
// UTF-8 replaced by U+FFFD, since a PostgreSQL server takes only valid
// text. Such a file is listed as unreadable (IsValidUtf8 tells).
bool IsValidUtf8(const std::string& text);
std::string ValidUtf8(const std::string& text);

}  // namespace kestrova
