#pragma once

#include <QSettings>

#include "platform/Profile.h"

namespace kestrova {

// The user's settings through QSettings: organization "Tovrane",
// application "Tovrane Kestrova" (on Linux the file
// $XDG_CONFIG_HOME/Tovrane/Tovrane Kestrova.conf). Sections become groups.
// Strings are held as UTF-8, which is what paths are on Linux.
class QtProfile final : public Profile {
 public:
  QtProfile();
  int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override;
  void WriteProfileInt(const std::string& section, const std::string& key, int value) override;
  std::string GetProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue) override;
  void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;

 private:
  QSettings settings_;
};

}  // namespace kestrova
