#include "report/ReportFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {
namespace {

// mkdir that counts an existing folder (not a file of that name) as success.
int MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return 0;
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return -(error == EEXIST ? ENOTDIR : error);
}

// Creates the folders of path (as CreateFolders) and checks that the folder
// it names can be worked in: a folder that cannot be searched is as useless
// as one that cannot be made. Answers 0, or the negative errno with
// `failed` naming the folder at fault.
int MakeUsableFolder(const std::string& path, std::string& failed) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root
    if (const int status = MakeFolder(path.substr(0, slash)); status != 0) {
      failed = path.substr(0, slash);
      return status;
    }
  }
  failed = path.ends_with('/') && path.size() > 1 ? path.substr(0, path.size() - 1) : path;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -errno;
  if (!S_ISDIR(info.st_mode)) return -ENOTDIR;
  if (::access(path.c_str(), X_OK) != 0) return -errno;
  failed.clear();
  return 0;
}

}  // namespace

int CreateFolders(const std::string& path) {
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;  // the root
    if (const int status = MakeFolder(path.substr(0, slash)); status != 0) return status;
  }
  return 0;
}

std::string ReportFolder::DefaultReportFolder() {
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr && *home != '\0' ? home : "";
  if (base.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
      base = entry->pw_dir;
  }
  if (base.empty()) base = "/tmp";
  if (!base.ends_with('/')) base += '/';
  return base + "My Reports/";
}

std::string ReportFolder::StoredReportFolder() {
  return profile_.GetProfileString(kSettingsSection, kKeyReportFolder, DefaultReportFolder());
}

void ReportFolder::StoreReportFolder(const std::string& folder) {
  profile_.WriteProfileString(kSettingsSection, kKeyReportFolder, folder);
}

std::string ReportFolder::EnsureReportFolder(const std::string& path) {
  std::string text = path.empty() ? StoredReportFolder() : path;
  // A setting emptied by a Location command whose folders all failed stays
  // empty until a location is set again; the callers then give up with
  // their own message.
  if (text.empty()) return {};
  // A relative path is taken from where the program was started and kept
  // as a full path, so that the answer names the same folder wherever it
  // is used and whatever is stored.
  if (!text.starts_with('/')) {
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    if (!error) text = cwd + (cwd.ends_with('/') ? "" : "/") + text;
  }
  std::string failed;
  if (const int status = MakeUsableFolder(text, failed); status != 0) {
    const std::string fallback = DefaultReportFolder();
    std::string failedDefault;
    const int fallbackStatus = MakeUsableFolder(fallback, failedDefault);
    if (fallbackStatus != 0) {
      prompts_.Message(
          Printf("Could not create folder %s.  Error code %d", Utf8ToCp1252(fallback).c_str(), -fallbackStatus), {},
          PromptIcon::Stop);
      return {};
    }
    // The fallback itself is quiet on the desktop; a run from a script
    // would otherwise write somewhere else than it was told without a word.
    const std::string named = Utf8ToCp1252(failed);
    prompts_.Note(status == -ENOTDIR
                      ? Printf("%s is not a folder; using %s", named.c_str(), Utf8ToCp1252(fallback).c_str())
                      : Printf("%s cannot be used as a folder (%s); using %s", named.c_str(), std::strerror(-status),
                               Utf8ToCp1252(fallback).c_str()));
    text = fallback;
  }
  if (path.empty()) StoreReportFolder(text);
  return text;
}

}  // namespace kestrova
