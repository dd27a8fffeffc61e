#include "platform/Printf.h"

#include <cstdarg>
#include <cstdio>

namespace kestrova {

std::string VPrintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (length > 0) {
    out.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(length));
  }
  return out;
}

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VPrintf(format, args);
  va_end(args);
  return out;
}

}  // namespace kestrova
