#pragma once

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

inline std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "A,B": two integers and nothing else.
inline std::optional<std::pair<int, int>> ParsePointPair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = ParseInt(text.substr(0, comma));
  const auto b = ParseInt(text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

inline void Write(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

inline void WriteLines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    Write(out, line);
    Write(out, "\n");
  }
}

}  // namespace kestrova
