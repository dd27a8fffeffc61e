/*
 * Names the group whose membership would open a device to the user, going by the device's mode
 * bits and group entry.
 */
#include "download/DeviceAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kestrova {

std::string DeviceAccessHint(const std::string& devicePath) {
  if (::access(devicePath.c_str(), R_OK | W_OK) == 0 || errno != EACCES) return {};
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) != 0) return {};
  // The group must have exactly read and write: 0660 passes, while 0640 and 0670 give no hint.
  if ((info.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP)) return {};
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return std::string("Members of the group \"") + found->gr_name + "\" may use " + devicePath +
         "; ask for membership (then log in again).";
}

}  // namespace kestrova
