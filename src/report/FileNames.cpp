#include "report/FileNames.h"

#include <string_view>

namespace kestrova {

std::string ReplaceFileNameChars(std::string text) {
  for (char& c : text) {
    switch (c) {
      case '/':
        c = '-';
        break;
      case ':':
        c = '=';
        break;
      case '\\':
      case '*':
      case '?':
      case '<':
      case '>':
      case '"':
      case '|':
        c = '~';
        break;
      default:
        // Control characters: a line feed would split a list of paths, an
        // escape sequence would reach the terminal that lists them.
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '~';
        break;
    }
  }
  return text;
}

bool IsPlainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("\\/:*?\"<>|\0", 10)) == std::string::npos;
}

}  // namespace kestrova
