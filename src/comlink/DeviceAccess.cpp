#include "comlink/DeviceAccess.h"

#include <sys/stat.h>

#include "platform/Printf.h"

namespace kestrova {

std::string AccessHint(const std::string& device, unsigned mode, const std::string& owner, const std::string& group) {
  constexpr unsigned kGroupReadWrite = 060;
  constexpr unsigned kOwnerReadWrite = 0600;
  constexpr unsigned kOthersOrGroup = 066;
  const unsigned permissions = mode & 07777;
  if ((permissions & kGroupReadWrite) == kGroupReadWrite && !group.empty()) {
    return "the group '" + group + "' gives access to " + device;
  }
  if ((permissions & kOwnerReadWrite) == kOwnerReadWrite && (permissions & kOthersOrGroup) == 0) {
    return Printf("only the user '%s' may use %s: mode %04o", owner.c_str(), device.c_str(), permissions);
  }
  return Printf("no group may read and write %s: mode %04o", device.c_str(), permissions);
}

std::string NotADeviceReason(const std::string& device, unsigned mode) {
  const char* what = nullptr;
  if (S_ISCHR(mode)) return {};
  if (S_ISFIFO(mode))
    what = "a pipe";
  else if (S_ISREG(mode))
    what = "a regular file";
  else if (S_ISDIR(mode))
    what = "a folder";
  else if (S_ISSOCK(mode))
    what = "a socket";
  else if (S_ISBLK(mode))
    what = "a block device (a disk)";
  else
    what = "no device";
  return device + " is " + what + ", not a serial device";
}

}  // namespace kestrova
