#pragma once

#include "quillet-sim/Options.h"

namespace kestrova::quilletsim {

// Offers the report set on the device by ZMODEM and waits for the
// transfer to end. Returns the exit status: 0 the transfer succeeded, 1 it
// failed or could not start (message on stderr).
int RunLogger(const Options& options);

}  // namespace kestrova::quilletsim
