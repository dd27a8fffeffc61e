#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// Writes a file whole (created or truncated); on a failure the partial file
// is removed. Answers 0 or a negative errno.
int WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kestrova
