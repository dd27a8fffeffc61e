#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli csv --samples: the sample series of each data-logger report
// as a CSV file in the report folder's CSV folder, each path printed. A
// file that cannot be opened or is a machine-controller report is said on
// err and skipped; the others are still written, and the exit status is 1.
int RunSampleCsv(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

}  // namespace kestrova
