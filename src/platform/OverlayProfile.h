#pragma once

#include "platform/MemoryProfile.h"

namespace kestrova {

// The user's settings as a run sees them when options override some values
// for that run only: reads take an override first, then the stored value;
// writes stay in the overlay and never reach the stored settings.
class OverlayProfile final : public Profile {
 public:
  explicit OverlayProfile(Profile& stored) : stored_(stored) {}

  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override {
    if (overlay_.Has(section, key)) return overlay_.GetProfileInt(section, key, defaultValue);
    return stored_.GetProfileInt(section, key, defaultValue);
  }
  void WriteProfileInt(const std::string& section, const std::string& key, int value) override {
    overlay_.WriteProfileInt(section, key, value);
  }
  std::string GetProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue) override {
    if (overlay_.Has(section, key)) return overlay_.GetProfileString(section, key, defaultValue);
    return stored_.GetProfileString(section, key, defaultValue);
  }
  void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override {
    overlay_.WriteProfileString(section, key, value);
  }

  void Override(const std::string& section, const std::string& key, std::string value) {
    overlay_.Seed(section, key, std::move(value));
  }

 private:
  Profile& stored_;
  MemoryProfile overlay_;
};

}  // namespace kestrova
