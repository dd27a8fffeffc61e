#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli extract: every joint record of each download as a report
// file in a new download folder of the report folder, each path printed,
// and the reports added to the register.
int RunExtract(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

}  // namespace kestrova
