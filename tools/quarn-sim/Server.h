#pragma once

#include "quarn-sim/Options.h"
#include "quarn-sim/QuarnImage.h"

namespace kestrova::quarnsim {

// Opens the device and answers requests from the image until the end
// request (with serveAgain, until a signal) or SIGTERM / SIGINT, then
// writes the summary line on stderr. Returns the exit status: 0, or 1 when
// the device could not be opened or set up (message on stderr).
int Serve(const Options& options, const QuarnImage& image);

}  // namespace kestrova::quarnsim
