#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli samples DIR: a sample report of every family into DIR and
// sample downloads into DIR/downloads, each path printed.
int RunSamples(const CliOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kestrova
