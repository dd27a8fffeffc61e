#pragma once

#include <string>
#include <vector>

#include "comlink/SerialDevices.h"
#include "platform/Profile.h"

namespace kestrova::test {

// What one run of the command line did: its exit status and its two
// streams.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The commands in-process, over `profile`; serial devices are looked for
// under `roots`.
CliRun RunCliInProcess(const std::vector<std::string>& args, Profile& profile, const SerialDeviceRoots& roots = {});

// The built program with exactly `environment` ("NAME=value" entries) as
// its environment; its streams go through files in `scratch` (a folder).
CliRun RunCliProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                     const std::string& scratch);

}  // namespace kestrova::test
