#include "register/SqlDatabase.h"

#include <charconv>

namespace kestrova {

std::optional<std::int64_t> SqlOptionalInt(const SqlValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
  if (const auto* s = std::get_if<std::string>(&value)) {
    std::int64_t out = 0;
    const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    if (ec == std::errc() && end == s->data() + s->size()) return out;
  }
  return std::nullopt;
}

std::int64_t SqlInt(const SqlValue& value) {
  return SqlOptionalInt(value).value_or(0);
}

std::optional<double> SqlOptionalDouble(const SqlValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&value)) {
    double out = 0;
    const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    if (ec == std::errc() && end == s->data() + s->size()) return out;
  }
  return std::nullopt;
}

double SqlDouble(const SqlValue& value) {
  return SqlOptionalDouble(value).value_or(0);
}

std::string SqlText(const SqlValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  return {};
}

bool SqlIsNull(const SqlValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

}  // namespace kestrova
