#pragma once

#include <cstdarg>
#include <string>

namespace kestrova {

// printf into a std::string of exactly the size needed: the report texts are
// defined by their printf formats, and no fixed-size buffer may hold
// outside text.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VPrintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace kestrova
