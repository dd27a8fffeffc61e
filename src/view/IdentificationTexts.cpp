#include "view/IdentificationTexts.h"

namespace kestrova {

IdentificationTexts::IdentificationTexts(const std::string& separator, const std::string& version)
    : version_("Version " + version) {
  short_ = kApplicationTitle + separator + version_;
  legal_ = kRightsNotice + separator + kMakerName + separator + kMakerTelephone;
  full_ = short_ + separator + legal_;
}

}  // namespace kestrova
