#include "report/FileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrova {

int OpenForReading(const std::string& path, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -errno;
  int status = 0;
  if (::fstat(fd, &info) != 0) {
    status = -errno;
  } else if (S_ISDIR(info.st_mode)) {
    status = -EISDIR;
  } else if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    // A device or socket is no file to read; a pipe is, while a program
    // writes into it (a shell's <(...)).
    status = kNotARegularFile;
  } else if (S_ISFIFO(info.st_mode)) {
    // The open must not wait for a writer, but the reads must wait for its
    // data. A regular file's reads never wait, whatever the flag says, so
    // only a pipe pays for the two calls.
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      status = -errno;
    }
  }
  if (status == 0) return fd;
  ::close(fd);
  return status;
}

int ReadOpenedWhole(int fd, const struct stat& info, std::size_t limit, std::vector<std::uint8_t>& out) {
  const bool regular = S_ISREG(info.st_mode);
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) return -EFBIG;
  out.clear();
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One read is enough for a regular file; the loop covers short reads and
  // files that shrink while being read, and a pipe's data as it comes.
  for (;;) {
    if (done == out.size()) {
      if (regular) break;
      if (done >= limit) {
        // One byte more tells a pipe of exactly `limit` bytes from a longer one.
        std::uint8_t extra = 0;
        ssize_t more = 0;
        do more = ::read(fd, &extra, 1);
        while (more < 0 && errno == EINTR);
        if (more < 0) return -errno;
        if (more > 0) return -EFBIG;
        break;
      }
      out.resize(std::min(limit, std::max<std::size_t>(4096, out.size() * 2)));
    }
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      out.clear();
      return -error;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  // A FIFO nobody has opened for writing reads as empty at once.
  if (done == 0 && S_ISFIFO(info.st_mode)) return kPipeWithoutWriter;
  return 0;
}

int ReadFileWhole(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
  struct stat info {};
  const int fd = OpenForReading(path, info);
  if (fd < 0) return fd;
  const int status = ReadOpenedWhole(fd, info, limit, out);
  ::close(fd);
  return status;
}

std::string ReadFailureReason(int status) {
  if (status == kNotARegularFile) return "It is not a regular file (a device or a socket).";
  if (status == kPipeWithoutWriter) return "It is a pipe that no program writes into.";
  return std::strerror(-status);
}

}  // namespace kestrova
