#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/Profile.h"

namespace kestrova {

// Settings held in memory: for tests (it counts the writes) and for runs
// whose overrides must not reach the user's stored settings.
class MemoryProfile final : public Profile {
 public:
  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override;
  void WriteProfileInt(const std::string& section, const std::string& key, int value) override;
  std::string GetProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue) override;
  void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;

  // Sets a value without counting it as a write.
  void Seed(const std::string& section, const std::string& key, std::string value);
  bool Has(const std::string& section, const std::string& key) const;
  int WriteCount() const { return writes_; }

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
  int writes_ = 0;
};

}  // namespace kestrova
