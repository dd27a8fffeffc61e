/*
 * Creates the private download folder and returns either its path or an error sentence.
 * PrivateDownloadFolder picks the base from the environment; PrivateFolderAt makes the missing
 * levels from the top down, then checks type, owner and mode of the last one.
 */
#include "download/DownloadFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrova {
namespace {

std::string EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  // Only an absolute path counts; a relative one is to be ignored.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// Makes `path` a folder when it is missing: 0 or an errno.
int MakeFolder(const std::string& path, mode_t mode) {
  // Anything that already exists counts as success, even a plain file; for the last level the
  // lstat checks decide later.
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return 0;
  return errno;
}

}  // namespace

DownloadFolderResult PrivateFolderAt(const std::string& folder) {
  DownloadFolderResult result;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The parents may be shared; only the last level must be private.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // "/a/b/c" makes "/a", then "/a/b"; the last level follows after the loop.
    if (const int error = MakeFolder(path.substr(0, slash), 0700); error != 0) {
      result.error = "Could not create the folder " + path.substr(0, slash) + ": " + std::strerror(error);
      return result;
    }
  }
  if (const int error = MakeFolder(path, 0700); error != 0) {
    result.error = "Could not create the folder " + path + ": " + std::strerror(error);
    return result;
  }
  struct stat info {};
  // lstat does not follow a link, so a symbolic link in the last place fails the folder test
  // below.
  if (::lstat(path.c_str(), &info) != 0) {
    result.error = "Could not use the folder " + path + ": " + std::strerror(errno);
    return result;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    result.error = "The download folder " + path + " is not a folder of your own; it is not used.";
    return result;
  }
  // mkdir's mode does not touch a folder that was already there: 0755 is tightened here, 0700 is
  // left alone.
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    result.error = "Could not make the folder " + path + " private: " + std::strerror(errno);
    return result;
  }
  result.path = path + "/";
  return result;
}

DownloadFolderResult PrivateDownloadFolder() {
  std::string cache = EnvFolder("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = EnvFolder("HOME");
    if (home.empty()) return {{}, "No home folder is set (HOME), so there is no place for downloads."};
    cache = home + "/.cache";
  }
  return PrivateFolderAt(cache + "/kestrova/download");
}

}  // namespace kestrova
