#pragma once

#include <string>

namespace kestrova {

// When this user may not open the device, which group may: "Members of
// the group "dialout" may use /dev/ttyS0; ask for membership (then log in
// again)." Empty when the device opens or the reason is another.
std::string DeviceAccessHint(const std::string& devicePath);

}  // namespace kestrova
