#include "comlink/PosixFileEngine.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <new>
#include <vector>

namespace kestrova {
namespace {

bool IsListSeparator(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ',':
    case ';':
      return true;
    default:
      return false;
  }
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Matches(const std::string& pattern, const std::string& name) {
  // "*.*" is how lists from DOS habits say "everything"; fnmatch would want
  // a dot in the name.
  if (pattern == "*.*") return true;
  return ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0;
}

// The names in `directory` ("" is the current directory), "." and ".."
// left out, in byte order; with a pattern only the names it matches.
std::vector<std::string> ListFolder(const std::string& directory, const std::string* pattern) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (pattern != nullptr && !Matches(*pattern, name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DateExists(int year, int month, int day) {
  int y = 0;
  int m = 0;
  int d = 0;
  FileEngine::DateFromDayNumber(FileEngine::DayNumber(year, month, day), y, m, d);
  return y == year && m == month && d == day;
}

}  // namespace

// One listing per folder level, 0 being the folder of the list item. At
// each level the listing serves first the files matching the pattern, then
// (when recursing) every entry, in search of subfolders.
struct PosixFileEngine::SearchState {
  struct Level {
    std::vector<std::string> names;
    std::size_t next = 0;
    std::size_t directoryLength = 0;  // of the directory part at this level
  };

  std::size_t listPos = 0;
  std::string directory;  // "" or ending with "/"
  std::string pattern;
  std::string entry;  // the entry state 5 looks at
  int state = 0;
  int depth = 0;
  bool recurse = false;
  std::array<Level, kMaxDepth + 1> levels;
};

PosixFileEngine::PosixFileEngine() = default;

PosixFileEngine::~PosixFileEngine() {
  CloseQuietly();
}

void PosixFileEngine::CloseQuietly() {
  if (fd_ >= 0) {
    WritePending();
    ::close(fd_);
  }
  fd_ = -1;
}

int PosixFileEngine::BeginSearch(std::optional<std::string_view> list, bool recurse) {
  currentName_.clear();
  CloseQuietly();
  try {
    if (!search_) search_ = std::make_unique<SearchState>();
    // A list ends at its first NUL, as a C string would.
    if (list) fileList_.assign(list->substr(0, list->find('\0')));
  } catch (const std::bad_alloc&) {
    return fileerr::kNoMemory;
  }
  SearchState& s = *search_;
  s.listPos = 0;
  s.state = 0;
  s.depth = 0;
  s.recurse = recurse;
  for (auto& level : s.levels) level = {};
  recurse_ = recurse;
  return 0;
}

int PosixFileEngine::Open(const std::string& name, std::string_view mode) {
  if (fd_ >= 0) return fileerr::kAlreadyOpen;
  const auto has = [mode](char c) { return mode.find(c) != std::string_view::npos; };

  // Every mode opens or creates - even plain "rb" leaves an empty file
  // behind when there was none. Only "w" without "r" empties the file.
  int flags = O_CREAT | O_CLOEXEC | O_NOCTTY;
  bool truncate = false;
  bool toEnd = false;
  if (has('a')) {
    flags |= O_RDWR;
    toEnd = mode == "ab";
  } else if (has('w')) {
    if (has('r')) {
      flags |= O_RDWR;
    } else {
      flags |= O_WRONLY;
      truncate = true;
    }
  } else {
    flags |= has('r') ? O_RDONLY : O_WRONLY;
  }

  const std::string path = Resolved(name);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fileerr::kOpenFailed;

  const auto fail = [fd] {
    ::close(fd);
    return fileerr::kOpenFailed;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return fail();
  // The lock comes before emptying: a "wb" must not truncate a file that
  // another engine is still writing.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fail();
  if (truncate && ::ftruncate(fd, 0) != 0) return fail();
  if (toEnd && ::lseek(fd, 0, SEEK_END) < 0) return fail();
  fd_ = fd;
  writable_ = (flags & O_ACCMODE) != O_RDONLY;
  writeError_ = 0;
  pending_.clear();
  return 0;
}

int PosixFileEngine::Close() {
  if (fd_ < 0) return fileerr::kNotOpen;
  // The last block goes out first; had it or an earlier one failed, the
  // file is not what was written, and closing says so.
  const bool written = WritePending() == 0;
  const int result = ::close(fd_);
  fd_ = -1;
  if (!written) return fileerr::kCloseFailed;
  // On Linux the descriptor is gone even when close is interrupted.
  return (result != 0 && errno != EINTR) ? fileerr::kCloseFailed : 0;
}

int PosixFileEngine::WritePending() {
  if (writeError_ != 0) return writeError_;
  if (pending_.empty() || fd_ < 0) return 0;
  const std::span<const std::uint8_t> bytes(pending_);
  const long done = WriteAll(bytes);
  pending_.clear();
  if (done != static_cast<long>(bytes.size())) writeError_ = errno != 0 ? -errno : -EIO;
  return writeError_;
}

long PosixFileEngine::WriteAll(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (written == 0) {
      errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return static_cast<long>(done);
}

int PosixFileEngine::Seek(long offset, int origin) {
  if (fd_ < 0) return fileerr::kNotOpen;
  if (WritePending() != 0) return fileerr::kSeekFailed;
  int whence = SEEK_SET;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return fileerr::kSeekFailed;
  }
  return ::lseek(fd_, offset, whence) < 0 ? fileerr::kSeekFailed : 0;
}

long PosixFileEngine::Tell() {
  if (fd_ < 0) return fileerr::kNotOpen;
  if (WritePending() != 0) return fileerr::kTellFailed;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  return position < 0 ? fileerr::kTellFailed : static_cast<long>(position);
}

int PosixFileEngine::ApplyTime() {
  if (fd_ < 0) return fileerr::kNotOpen;
  // What is written must be in the file before the stamp, or the write
  // would stamp it again; to the disk it goes later, with the others of
  // the session (SyncFiles).
  if (const int written = WritePending(); written != 0) return written;
  if (year_ < 1980 || year_ > 2107 || !DateExists(year_, month_, day_) || hour_ < 0 || hour_ > 23 || minute_ < 0 ||
      minute_ > 59 || second_ < 0 || second_ > 59) {
    return 0;
  }
  // A DOS time keeps seconds / 2, so odd seconds go down to the even one
  // below; the date fields fit their bits as they are.
  const int second = second_ / 2 * 2;
  const long stamp =
      (DayNumber(year_, month_, day_) - kUnixEpochDayNumber) * 86400 + 3600L * hour_ + 60L * minute_ + second;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // access time
  times[1].tv_sec = static_cast<time_t>(stamp);
  times[1].tv_nsec = 0;
  return ::futimens(fd_, times) == 0 ? 0 : -errno;
}

int PosixFileEngine::LoadFileTime() {
  struct stat info {};
  if (::stat(Resolved(currentName_).c_str(), &info) != 0) return fileerr::kOpenFailed;
  ::tzset();  // a changed TZ must be seen; localtime_r need not look
  std::tm local{};
  if (::localtime_r(&info.st_mtime, &local) == nullptr) return fileerr::kOpenFailed;
  SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return 0;
}

long PosixFileEngine::GetFileSize() {
  if (cachedSize_ < 0) {
    struct stat info {};
    if (::stat(Resolved(currentName_).c_str(), &info) == 0) cachedSize_ = static_cast<long>(info.st_size);
  }
  return cachedSize_;
}

bool PosixFileEngine::ParseNextItem() {
  SearchState& s = *search_;
  const std::string& list = fileList_;
  while (s.listPos < list.size() && IsListSeparator(list[s.listPos])) ++s.listPos;
  std::string item;
  if (s.listPos < list.size() && list[s.listPos] == '"') {
    // A name in double quotes may hold blanks, commas and semicolons.
    const std::size_t start = s.listPos + 1;
    const std::size_t close = std::min(list.find('"', start), list.size());
    item = list.substr(start, close - start);
    s.listPos = std::min(close + 1, list.size());
  } else {
    const std::size_t start = s.listPos;
    while (s.listPos < list.size() && !IsListSeparator(list[s.listPos])) ++s.listPos;
    item = list.substr(start, s.listPos - start);
  }

  if (item.size() >= 2 && IsAsciiLetter(item[0]) && item[1] == ':') item.erase(0, 2);
  std::replace(item.begin(), item.end(), '\\', '/');
  const std::size_t cut = item.rfind('/');
  if (cut == std::string::npos) {
    s.directory.clear();
    s.pattern = item;
  } else {
    s.directory = item.substr(0, cut + 1);
    s.pattern = item.substr(cut + 1);
  }
  if (nameTestedFile_) currentName_ = s.directory + s.pattern;
  return !s.pattern.empty();
}

// The next regular file of the current level's listing.
bool PosixFileEngine::NextPlainFile() {
  SearchState& s = *search_;
  auto& level = s.levels[static_cast<std::size_t>(s.depth)];
  while (level.next < level.names.size()) {
    const std::string& name = level.names[level.next++];
    if (IsRegularFile(Resolved(s.directory + name))) {
      currentName_ = s.directory + name;
      return true;
    }
  }
  level.names.clear();
  return false;
}

// The receiver's question "is there a local file of this name?": the name
// is taken literally (no wildcards) and must not be a folder.
int PosixFileEngine::TestNamedFile() {
  if (!ParseNextItem()) return 0;
  struct stat info {};
  return (::stat(Resolved(currentName_).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ? 1 : 0;
}

int PosixFileEngine::NextFile() {
  if (!search_) return 0;
  if (nameTestedFile_) return TestNamedFile();
  SearchState& s = *search_;
  for (;;) {
    auto& level = s.levels[static_cast<std::size_t>(s.depth)];
    switch (s.state) {
      case 0:  // the next item of the list
        if (!ParseNextItem()) return 0;
        s.depth = 0;
        s.state = 1;
        break;
      case 1:  // the first matching file of this folder
        level.names = ListFolder(Resolved(s.directory), &s.pattern);
        level.next = 0;
        level.directoryLength = s.directory.size();
        s.state = 2;
        break;
      case 2:  // the next matching file of this folder
        if (NextPlainFile()) return 1;
        s.state = 3;
        break;
      case 3:  // the subfolders of this folder
        if (s.recurse && s.depth < kMaxDepth) {
          level.names = ListFolder(Resolved(s.directory), nullptr);
          level.next = 0;
          s.state = 4;
        } else {
          s.state = 6;
        }
        break;
      case 4:  // the next entry that may be a subfolder
        if (level.next < level.names.size()) {
          s.entry = level.names[level.next++];
          s.state = 5;
        } else {
          level.names.clear();
          s.state = 6;
        }
        break;
      case 5:  // into it, when it is one
        if (IsRealFolder(Resolved(s.directory + s.entry))) {
          s.directory += s.entry + "/";
          ++s.depth;
          s.state = 1;
        } else {
          s.state = 4;
        }
        break;
      case 6:  // this folder is done: back to its parent, or the next item
        if (s.depth > 0) {
          --s.depth;
          s.directory.resize(s.levels[static_cast<std::size_t>(s.depth)].directoryLength);
          s.state = 4;
        } else {
          s.state = 0;
        }
        break;
      default:
        return 0;
    }
  }
}

long PosixFileEngine::WriteBytes(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || !writable_) return 0;
  // Small writes gather into blocks: a receiver hands over a subpacket of
  // a kilobyte at a time, and one system call each would cost more than
  // the rest of its work. A write that fails fails every later one too,
  // so that the count a caller compares shows it.
  if (pending_.size() + bytes.size() > kWriteBlock && WritePending() != 0) return 0;
  if (writeError_ != 0) return 0;
  if (bytes.size() >= kWriteBlock) {
    const long done = WriteAll(bytes);
    if (done != static_cast<long>(bytes.size())) writeError_ = errno != 0 ? -errno : -EIO;
    return done;
  }
  if (pending_.capacity() < kWriteBlock) pending_.reserve(kWriteBlock);
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  return static_cast<long>(bytes.size());
}

long PosixFileEngine::ReadBytes(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return 0;
  if (WritePending() != 0) return 0;
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

int PosixFileEngine::WriteOneByte(std::uint8_t byte) {
  return static_cast<int>(WriteBytes(std::span<const std::uint8_t>(&byte, 1)));
}

int PosixFileEngine::ReadOneByte(std::uint8_t& byte) {
  return static_cast<int>(ReadBytes(std::span<std::uint8_t>(&byte, 1)));
}

int PosixFileEngine::Flush() {
  if (fd_ < 0) return fileerr::kNotOpen;
  if (const int written = WritePending(); written != 0) return written;
  return ::fsync(fd_) == 0 ? 0 : -errno;
}

int PosixFileEngine::SyncFiles(const std::vector<std::string>& names) {
  if (WritePending() != 0) return writeError_;
  const auto sync = [](const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
    if (fd < 0) return -errno;
    const int result = ::fsync(fd) == 0 ? 0 : -errno;
    ::close(fd);
    return result;
  };
  int result = 0;
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    const std::string path = Resolved(name);
    if (const int synced = sync(path, 0); synced != 0 && result == 0) result = synced;
    // A new file lasts only once the entry that names it does.
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  for (const std::string& folder : folders) {
    if (const int synced = sync(folder, O_DIRECTORY); synced != 0 && result == 0) result = synced;
  }
  return result;
}

}  // namespace kestrova
