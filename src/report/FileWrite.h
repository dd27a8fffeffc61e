#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

// Writes all bytes to an open file, going on after short writes and
// interruptions. Answers 0 or a negative errno.
int WriteAllToFd(int fd, std::span<const std::uint8_t> bytes);

// Writes a file whole (created or truncated); on a failure the partial file
// is removed. Answers 0 or a negative errno.
int WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kestrova
