#pragma once

#include <string>
#include <vector>

#include "platform/Profile.h"

namespace kestrova {

// The device path behind port number 0 to 3 (COM1 to COM4 on the
// equipment's side): the setting "Serial Device N" (N = 1 to 4) of the
// section "Settings", by default /dev/ttyS0 to /dev/ttyS3.
std::string SerialDevicePath(Profile& profile, int portNumber);
void StoreSerialDevicePath(Profile& profile, int portNumber, const std::string& path);

// The serial devices present on this machine, for the user to choose from:
// the stable /dev/serial/by-id names first, then USB adapters
// (/dev/ttyUSB*, /dev/ttyACM*), then the built-in /dev/ttyS0 to /dev/ttyS3.
std::vector<std::string> DetectSerialDevices();

}  // namespace kestrova
