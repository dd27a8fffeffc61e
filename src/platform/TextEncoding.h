#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Text in records, report lines and CSV files is Windows-1252; it becomes
// UTF-8 only at the edge (screen, the command line's default output).
// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// The reverse, for text typed by the user; a character that Windows-1252
// cannot hold, or a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1252(std::string_view text);

// A-Z made a-z and every other byte kept, whatever the locale: for file
// name endings and texts compared case aside, in any of the encodings.
std::string AsciiLowercase(std::string_view text);

}  // namespace kestrova
