#pragma once

#include <string>
#include <vector>

#include "platform/Profile.h"

namespace kestrova {

// The File menu's list of the four most recently opened reports, newest
// first, kept in the settings section "Recent File List" as "File1" to
// "File4". Paths are UTF-8, as Linux file names are.
class RecentFileList {
 public:
  static constexpr std::size_t kSize = 4;
  static constexpr const char* kSection = "Recent File List";

  explicit RecentFileList(Profile& profile) : profile_(profile) {}

  void Load();
  // Puts `path` first (once), drops the oldest beyond four, stores the list.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  const std::vector<std::string>& Files() const { return files_; }

 private:
  void Store();

  Profile& profile_;
  std::vector<std::string> files_;
};

}  // namespace kestrova
