#pragma once

#include <string>

namespace kestrova {

// The text of a machine-controller joint status byte, without the
// simulation mark: "-----" for 0xFF (no status recorded), otherwise the text
// of the code in bits 0 to 6.
std::string JointStatusText(int statusByte);

}  // namespace kestrova
