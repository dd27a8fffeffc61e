#include "app/RecentFileList.h"

#include <algorithm>

namespace kestrova {
namespace {

std::string EntryKey(std::size_t i) {
  return "File" + std::to_string(i + 1);
}

}  // namespace

void RecentFileList::Load() {
  files_.clear();
  for (std::size_t i = 0; i < kSize; ++i) {
    std::string path = profile_.GetProfileString(kSection, EntryKey(i), "");
    if (!path.empty() && std::find(files_.begin(), files_.end(), path) == files_.end()) {
      files_.push_back(std::move(path));
    }
  }
}

void RecentFileList::Add(const std::string& path) {
  std::erase(files_, path);
  files_.insert(files_.begin(), path);
  if (files_.size() > kSize) files_.resize(kSize);
  Store();
}

void RecentFileList::Remove(const std::string& path) {
  std::erase(files_, path);
  Store();
}

void RecentFileList::Store() {
  for (std::size_t i = 0; i < kSize; ++i) {
    profile_.WriteProfileString(kSection, EntryKey(i), i < files_.size() ? files_[i] : std::string());
  }
}

}  // namespace kestrova
