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
