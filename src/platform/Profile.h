#pragma once

#include <string>

namespace kestrova {

// Per-user settings by section and key, as the desktop program keeps them
// (QSettings there; memory in tests). Reads give the default when a value
// is missing or cannot be read as the type asked for.
class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) = 0;
  virtual void WriteProfileInt(const std::string& section, const std::string& key, int value) = 0;
  virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) = 0;
  virtual void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) = 0;
};

}  // namespace kestrova
