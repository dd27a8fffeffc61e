#pragma once

#include <string>

namespace kestrova {

// printf into a std::string of exactly the size needed: the report texts are
// defined by their printf formats, and no fixed-size buffer may hold
// outside text.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kestrova
