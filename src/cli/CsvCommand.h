#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli csv: a CSV file of each machine-controller report into the
// report folder's CSV folder, each path printed.
int RunCsv(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

}  // namespace kestrova
