#include "app/RegisterLocation.h"

#include <cctype>
#include <optional>

namespace kestrova {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// A URI part with its %XX escapes decoded, as libpq decodes parameter names.
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = HexDigit(text[i + 1]);
      const auto low = HexDigit(text[i + 2]);
      if (high && low) {
        decoded.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

bool UriHasPassword(std::string_view uri) {
  const std::size_t schemeEnd = uri.find("://");
  std::string_view rest = uri.substr(schemeEnd + 3);
  // The authority ends at the path, the query or the fragment; a user part
  // ends at its last "@" within it.
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    const std::size_t colon = user.find(':');
    if (colon != std::string_view::npos && colon + 1 < user.size()) return true;
  }
  const std::size_t query = rest.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view parameters = rest.substr(query + 1);
  parameters = parameters.substr(0, parameters.find('#'));
  while (!parameters.empty()) {
    const std::size_t amp = parameters.find('&');
    const std::string_view parameter = parameters.substr(0, amp);
    if (PercentDecoded(parameter.substr(0, parameter.find('='))) == "password") return true;
    if (amp == std::string_view::npos) break;
    parameters.remove_prefix(amp + 1);
  }
  return false;
}

// The key=value form: keywords, optional spaces around "=", values bare or
// in single quotes with backslash escapes.
bool PairsHavePassword(std::string_view pairs) {
  std::size_t i = 0;
  const std::size_t n = pairs.size();
  while (i < n) {
    while (i < n && IsSpace(pairs[i])) ++i;
    if (i >= n) break;
    const std::size_t keyStart = i;
    while (i < n && pairs[i] != '=' && !IsSpace(pairs[i])) ++i;
    const std::string_view key = pairs.substr(keyStart, i - keyStart);
    while (i < n && IsSpace(pairs[i])) ++i;
    if (i >= n || pairs[i] != '=') return key == "password";
    ++i;
    while (i < n && IsSpace(pairs[i])) ++i;
    if (key == "password") return true;
    if (i < n && pairs[i] == '\'') {
      ++i;
      while (i < n && pairs[i] != '\'') i += pairs[i] == '\\' ? std::size_t{2} : std::size_t{1};
      ++i;
    } else {
      while (i < n && !IsSpace(pairs[i])) i += pairs[i] == '\\' ? std::size_t{2} : std::size_t{1};
    }
  }
  return false;
}

}  // namespace

RegisterKind KindOfLocation(std::string_view location) {
  if (location.empty()) return RegisterKind::DefaultFile;
  if (StartsWith(location, "postgresql://") || StartsWith(location, "postgres://")) return RegisterKind::Postgres;
  if (location.find('=') != std::string_view::npos && location.find("dbname=") != std::string_view::npos) {
    return RegisterKind::Postgres;
  }
  return RegisterKind::SqliteFile;
}

bool ConnectionStringHasPassword(std::string_view connection) {
  if (StartsWith(connection, "postgresql://") || StartsWith(connection, "postgres://")) {
    return UriHasPassword(connection);
  }
  return PairsHavePassword(connection);
}

}  // namespace kestrova
