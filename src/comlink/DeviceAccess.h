#pragma once

#include <string>

namespace kestrova {

// Why a device refused to be opened for reading and writing (EACCES), in
// words the user can act on, from its permission bits (`mode`), its
// owner's and its group's names:
// - its group may read and write it: "the group 'dialout' gives access to
//   /dev/ttyUSB0" (join the group);
// - only its owner may: "only the user 'root' may use /dev/ttyUSB0: mode
//   0600";
// - otherwise: "no group may read and write /dev/ttyUSB0: mode 0000".
// A group is named only when membership would actually help.
std::string AccessHint(const std::string& device, unsigned mode, const std::string& owner, const std::string& group);

// Why a path with file type `mode` (st_mode) cannot be a serial line, in
// the words the port settings use ("/tmp/x is a pipe, not a serial
// device"), or "" for a character device, which may be one. A pipe is
// never opened: opening it would block, or wake a program waiting at its
// other end.
std::string NotADeviceReason(const std::string& device, unsigned mode);

}  // namespace kestrova
