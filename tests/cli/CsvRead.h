#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::test {

// Reads RFC 4180 text strictly: records end CR LF, quoted items may hold
// commas, CR, LF and doubled quotes. A stray LF outside quotes, a quote
// inside an unquoted item or text after a closing quote makes it answer
// false, so a writer that bends the rules is caught.
inline bool ReadCsv(std::string_view text, std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  std::vector<std::string> row;
  std::string item;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (!item.empty()) return false;
      ++i;
      for (;;) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r') return false;
      continue;
    }
    if (text[i] == ',') {
      row.push_back(std::move(item));
      item.clear();
      ++i;
    } else if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      row.push_back(std::move(item));
      item.clear();
      rows.push_back(std::move(row));
      row.clear();
      i += 2;
    } else if (text[i] == '\n') {
      return false;
    } else {
      item += text[i++];
    }
  }
  return row.empty() && item.empty();
}

// The items of a row by the header's names.
inline std::string Item(const std::vector<std::string>& header, const std::vector<std::string>& row,
                        std::string_view name) {
  for (std::size_t i = 0; i < header.size() && i < row.size(); ++i) {
    if (header[i] == name) return row[i];
  }
  return "<no column " + std::string(name) + ">";
}

}  // namespace kestrova::test
