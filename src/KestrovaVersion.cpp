#include "KestrovaVersion.h"

namespace kestrova {

const char* VersionText() {
  return KESTROVA_VERSION;
}

}  // namespace kestrova
