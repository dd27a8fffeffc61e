#pragma once

#include <memory>
#include <vector>

#include "comlink/FileEngine.h"

namespace kestrova {

// The file engine on POSIX: open/lseek/read/write on one descriptor,
// futimens for the last-write stamp, and a walk over opendir listings
// matched with fnmatch.
//
// Where Linux differs from the desktop the equipment's files come from:
// - "Not shared while open" is an advisory lock (flock, exclusive, not
//   waiting): a second engine - in this process or another - that opens a
//   file held by an engine is refused with kOpenFailed. Programs that do not
//   lock are not kept out. A file system without locks is used unlocked.
// - Names are used exactly as given: no lowercasing, wildcards match case
//   by case, as the file systems do. Names have no length limit of their
//   own; the system's limits answer kOpenFailed or "not found".
// - In list items both "/" and "\" separate folders, and the names the walk
//   answers use "/". A leading drive prefix ("A:") names the current
//   directory: "A:*.DAT" is "*.DAT". Any other colon is part of a name.
// - "*.*" matches every name, with or without a dot.
// - Each folder is listed whole and in byte order of the names, so a walk
//   answers the same order every time: the matching plain files of a
//   folder, then those of each subfolder in turn, down to nine levels below
//   the item's folder. "." and ".." are never entered, nor are symbolic
//   links to folders (they could loop). Plain files are regular files
//   (also through a symbolic link); devices, pipes and sockets are passed
//   over.
// - BeginSearch closes a file still open instead of merely forgetting it,
//   which would leak the descriptor and keep its lock.
class PosixFileEngine final : public FileEngine {
 public:
  PosixFileEngine();
  ~PosixFileEngine() override;

  int BeginSearch(std::optional<std::string_view> list, bool recurse) override;
  int Open(const std::string& name, std::string_view mode) override;
  int Close() override;
  int Seek(long offset, int origin) override;
  long Tell() override;
  // Writes out what is gathered (the disk sync is SyncFiles's, once for
  // all the files of a session), then sets the last-write time (access
  // time untouched) to the six fields taken as universal time, with the
  // two-second resolution of a DOS time. Fields a DOS date and time cannot hold (years outside
  // 1980..2107, a day the month does not have) leave the time as it is.
  // 0, kNotOpen, or a negative errno when the system refuses the stamp
  // or the gathered bytes.
  int ApplyTime() override;
  // 0; kOpenFailed when the current name cannot be queried (the fields stay).
  int LoadFileTime() override;
  // -1 when the current name cannot be queried (nothing is cached then).
  long GetFileSize() override;
  int NextFile() override;
  // Without an open file these move nothing and answer 0.
  long WriteBytes(std::span<const std::uint8_t> bytes) override;
  long ReadBytes(std::span<std::uint8_t> buffer) override;
  int WriteOneByte(std::uint8_t byte) override;
  int ReadOneByte(std::uint8_t& byte) override;
  // Writes are gathered into blocks of kWriteBlock bytes; what is
  // gathered goes out before any other use of the file, at the latest on
  // Close, which answers kCloseFailed when any of it could not be written.
  static constexpr std::size_t kWriteBlock = 64 * 1024;
  // What is gathered, then fsync: 0, kNotOpen, or a negative errno.
  int Flush() override;
  // fsync of each file and of each folder holding one.
  int SyncFiles(const std::vector<std::string>& names) override;

  bool IsOpen() const { return fd_ >= 0; }

  // Folder levels a walk descends below each list item's folder.
  static constexpr int kMaxDepth = 9;

 private:
  struct SearchState;

  bool ParseNextItem();
  bool NextPlainFile();
  int TestNamedFile();
  void CloseQuietly();
  // The gathered bytes out to the file: 0, or the (sticky) negative errno.
  int WritePending();
  long WriteAll(std::span<const std::uint8_t> bytes);

  int fd_ = -1;
  bool writable_ = false;
  std::vector<std::uint8_t> pending_;
  int writeError_ = 0;
  std::unique_ptr<SearchState> search_;
};

}  // namespace kestrova
