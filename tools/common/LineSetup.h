#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "comlink/LinkChannel.h"
#include "comlink/LinkErrors.h"
#include "comlink/PosixSerialPort.h"

namespace kestrova::tools {

// The equipment simulators' own check of their line: false, with the
// reason on stderr as "PROGRAM: cannot open ..." or "... cannot set ...",
// when the device did not open or would not take the speed asked for.
inline bool LineReady(const char* program, const std::string& device, std::optional<int> baud, SerialLink& port,
                      LinkChannel& channel) {
  if (port.LastError() != 0) {
    std::fprintf(stderr, "%s: cannot open %s: %s (error %d)\n", program, device.c_str(),
                 port.SystemReason().empty() ? LinkErrorText(port.LastError()).c_str() : port.SystemReason().c_str(),
                 port.LastError());
    return false;
  }
  if (baud && channel.Settings() != nullptr) {
    if (const int status = channel.Settings()->Apply(*baud, 'N', 8, 1); status != 0) {
      std::fprintf(stderr, "%s: cannot set %d baud on %s: %s\n", program, *baud, device.c_str(),
                   LinkErrorText(status).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace kestrova::tools
