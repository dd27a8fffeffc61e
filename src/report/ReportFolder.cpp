#include "report/ReportFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
  // A relative path is taken from where the program stands now and kept as
  // a full path: once it is the current directory, the relative form would
  // name a folder below itself.
  if (!text.starts_with('/')) {
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    if (!error) text = cwd + (cwd.ends_with('/') ? "" : "/") + text;
  }
  // A folder that cannot be entered is as useless as one that cannot be made.
  if (CreateFolders(text) != 0 || ::chdir(text.c_str()) != 0) {
    text = DefaultReportFolder();
    const int status = CreateFolders(text);
    if (status != 0 || ::chdir(text.c_str()) != 0) {
      const int error = status != 0 ? -status : errno;
      prompts_.Message(Printf("Could not create folder %s.  Error code %d", Utf8ToCp1252(text).c_str(), error), {},
                       PromptIcon::Stop);
      return {};
    }
  }
  if (path.empty()) StoreReportFolder(text);
  return text;
}

}  // namespace kestrova
