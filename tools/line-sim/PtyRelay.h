#pragma once

#include "line-sim/Options.h"

namespace kestrova::linesim {

// Opens the two pseudo-terminal pairs, prints their slave paths ("A PATH",
// "B PATH") on stdout, and relays between the two masters until SIGTERM,
// SIGINT or SIGHUP. Returns the exit status: 0 after a signal, 1 when the
// set-up failed (message on stderr).
int RunRelay(const Options& options);

}  // namespace kestrova::linesim
