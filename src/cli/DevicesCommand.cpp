#include "cli/DevicesCommand.h"

#include <string>

#include "cli/Cli.h"

namespace kestrova {

int RunDevices(const SerialDeviceRoots& roots, std::FILE* out, std::FILE* err) {
  const std::vector<SerialDevice> devices = DetectSerialDevices(roots);
  if (devices.empty()) {
    std::fputs("kestrova-cli: no serial devices found\n", err);
    return kExitDone;
  }
  for (const SerialDevice& device : devices) {
    const std::string line = device.path + "\t" + device.description + "\t" + device.kernelName + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return kExitDone;
}

}  // namespace kestrova
