#include "platform/MemoryProfile.h"

#include <charconv>

namespace kestrova {

int MemoryProfile::GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
  const auto it = values_.find({section, key});
  if (it == values_.end()) return defaultValue;
  int value = 0;
  const std::string& text = it->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return defaultValue;
  return value;
}

void MemoryProfile::WriteProfileInt(const std::string& section, const std::string& key, int value) {
  values_[{section, key}] = std::to_string(value);
  ++writes_;
}

std::string MemoryProfile::GetProfileString(const std::string& section, const std::string& key,
                                            const std::string& defaultValue) {
  const auto it = values_.find({section, key});
  return it == values_.end() ? defaultValue : it->second;
}

void MemoryProfile::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
  values_[{section, key}] = value;
  ++writes_;
}

void MemoryProfile::Seed(const std::string& section, const std::string& key, std::string value) {
  values_[{section, key}] = std::move(value);
}

bool MemoryProfile::Has(const std::string& section, const std::string& key) const {
  return values_.contains({section, key});
}

}  // namespace kestrova
