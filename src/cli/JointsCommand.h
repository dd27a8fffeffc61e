#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli joints: `scan` indexes a report folder into the register;
// without it the joints matching the filters are listed as a table, the
// summary CSV or JSON lines. The register is the one --database names,
// else the settings', else the default SQLite file.
int RunJoints(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

// Adds the report files an extraction or a download has written to the
// register of the settings. The reports are written whatever happens
// here: a register that cannot be opened or written is one warning line
// on err.
void AddToRegister(const std::vector<std::string>& paths, Profile& profile, std::FILE* err);

// The location of a register as it may be shown: a password in a
// connection string (URL or key=value pairs) left out.
std::string RedactedLocation(const std::string& location);

}  // namespace kestrova
