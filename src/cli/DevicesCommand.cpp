#include "cli/DevicesCommand.h"

#include <string>

#include "cli/Cli.h"
#include "cli/CliCommand.h"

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

CliCommand DevicesCommandRow() {
  return {"devices",
          {"kestrova-cli devices"},
          "devices  lists the serial devices found, one a line: the path to give to\n"
          "         --device (the /dev/serial/by-id link when there is one), a tab, the\n"
          "         adapter's description (empty when the system gives none), a tab,\n"
          "         the kernel name (ttyUSB0); adapters first, then the built-in ports;\n"
          "         when none is found it prints nothing and says so on stderr (exit 0)\n",
          {},
          [](const CliOptions& o) -> std::string { return o.operands.empty() ? "" : "devices takes no arguments"; },
          [](const CliOptions&, CliContext& c) { return RunDevices(c.roots, c.out, c.err); }};
}

}  // namespace kestrova
