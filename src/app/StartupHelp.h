#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// What `kestrova --help` and `kestrova --version` print. They are answered
// before the window system is touched, so that they work without a display
// (in a terminal over ssh, or when the manual's options are checked).
// Returns nothing when the arguments ask for neither.
std::optional<std::string> StartupHelpText(const std::vector<std::string>& arguments);

}  // namespace kestrova
