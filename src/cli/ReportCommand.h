#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli lines, info and render: the one report file loaded with
// this run's settings, then its lines, its JSON summary or its page.
int RunReport(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

}  // namespace kestrova
