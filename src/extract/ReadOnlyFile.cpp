#include "extract/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "report/FileRead.h"

namespace kestrova {

ReadOnlyFile::~ReadOnlyFile() {
  Close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      piped_(std::exchange(other.piped_, false)),
      contents_(std::exchange(other.contents_, {})) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    piped_ = std::exchange(other.piped_, false);
    contents_ = std::exchange(other.contents_, {});
  }
  return *this;
}

int ReadOnlyFile::Open(const std::string& path) {
  Close();
  struct stat info {};
  const int fd = OpenForReading(path, info);
  if (fd < 0) return fd;
  if (S_ISFIFO(info.st_mode)) {
    // The downloaded formats give their offsets as 32-bit counts.
    const int status = ReadOpenedWhole(fd, info, std::numeric_limits<std::uint32_t>::max(), contents_);
    if (status != 0) {
      ::close(fd);
      contents_.clear();
      return status;
    }
    piped_ = true;
    size_ = contents_.size();
  } else {
    size_ = static_cast<std::uint64_t>(info.st_size);
  }
  fd_ = fd;
  return 0;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  piped_ = false;
  contents_.clear();
  contents_.shrink_to_fit();
}

int ReadOnlyFile::ReadAt(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) const {
  out.clear();
  if (fd_ < 0) return -EBADF;
  if (offset >= size_) return 0;
  const auto available = size_ - offset;
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, available)));
  if (piped_) {
    std::memcpy(out.data(), contents_.data() + offset, out.size());
    return 0;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      out.clear();
      return -error;
    }
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  return 0;
}

int ReadOnlyFile::ReadStart(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
  ReadOnlyFile file;
  if (const int status = file.Open(path); status != 0) return status;
  return file.ReadAt(0, limit, out);
}

}  // namespace kestrova
