#pragma once

namespace kestrova {

// The program's version, as set in the top-level CMakeLists.txt.
const char* VersionText();

}  // namespace kestrova
