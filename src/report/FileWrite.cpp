#include "report/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova {

int WriteAllToFd(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return 0;
}

int WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  int status = WriteAllToFd(fd, bytes);
  if (::close(fd) != 0 && status == 0) status = -errno;
  if (status != 0) ::unlink(path.c_str());
  return status;
}

}  // namespace kestrova
