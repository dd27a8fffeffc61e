#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli download: the download session on the chosen line, its
// status texts on stderr as they change, then the extraction of what came
// into the report folder, each report's path on stdout. The time-out and
// Ctrl-C act as the dialog's Cancel. 0 only when reports were extracted.
int RunDownload(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

}  // namespace kestrova
