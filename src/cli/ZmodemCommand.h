#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli zmodem receive: every file a ZMODEM sender offers on the
// device into --dir (default: the current folder).
int RunZmodemReceive(const CliOptions& options, std::FILE* out, std::FILE* err);

// kestrova-cli zmodem send: the files to a ZMODEM receiver on the device.
int RunZmodemSend(const CliOptions& options, std::FILE* err);

}  // namespace kestrova
