#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/Profile.h"

namespace kestrova {

// kestrova-cli print: the report files through the desktop's print job,
// one page a report (--many, the default) or four machine-controller
// reports a page (--four-up), into one PDF file (-o) or to a printer queue
// by name (--printer). A file that cannot be opened is skipped with its
// message; a report that is not a machine-controller report ends a four-up
// job with the desktop's message, and the pages before it stay. Exit 1
// when anything was left out.
int RunPrint(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err);

}  // namespace kestrova
