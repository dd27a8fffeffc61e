#include "platform/Printf.h"

#include <cstdarg>
#include <cstdio>

namespace kestrova {

std::string VPrintf(const char* format, va_list args) {
  // One formatting pass into a buffer that grows to the longest text made
  // so far, instead of one pass to measure and one to write: report lines
  // and CSV items are made by the thousand.
  thread_local std::string scratch(256, '\0');
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(scratch.data(), scratch.size(), format, copy);
  va_end(copy);
  if (length <= 0) return {};
  const auto size = static_cast<std::size_t>(length);
  if (size >= scratch.size()) {
    scratch.resize(size + 1);
    std::vsnprintf(scratch.data(), scratch.size(), format, args);
  }
  return std::string(scratch.data(), size);
}

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VPrintf(format, args);
  va_end(args);
  return out;
}

}  // namespace kestrova
