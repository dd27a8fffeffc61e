#pragma once

#include <cstdio>

#include "comlink/SerialDevices.h"

namespace kestrova {

// kestrova-cli devices: one line a serial device detected, in the order
// the desktop's Serial Devices dialog offers them: the path to give to
// --device (the /dev/serial/by-id link when there is one), a tab, the
// adapter's description (empty when the system gives none), a tab, the
// kernel name ("ttyUSB0"). With none found nothing is printed on out and
// err says so; the exit status is 0 either way.
int RunDevices(const SerialDeviceRoots& roots, std::FILE* out, std::FILE* err);

}  // namespace kestrova
