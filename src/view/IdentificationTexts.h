#pragma once

#include <string>

#include "platform/Prompts.h"  // kApplicationTitle

namespace kestrova {

// The program's own texts, Windows-1252.
inline constexpr const char* kRightsNotice = "\xA9 2026 Tovrane. All rights reserved.";
inline constexpr const char* kMakerName = "Tovrane Fusion Systems";
inline constexpr const char* kMakerTelephone = "Tel. +1 555 0142";

// The identification texts of the pages and the about box, joined with the
// separator given: the pages use two blanks, the about box a line feed.
// The version comes from the caller (the program's VersionText()), since
// the view sits below the library that knows it.
class IdentificationTexts {
 public:
  IdentificationTexts(const std::string& separator, const std::string& version);

  // "Version " and the version.
  const std::string& VersionText() const { return version_; }
  // Title, version, rights notice, maker and telephone.
  const std::string& Full() const { return full_; }
  // Title and version.
  const std::string& Short() const { return short_; }
  // Rights notice, maker and telephone.
  const std::string& Legal() const { return legal_; }

 private:
  std::string version_;
  std::string full_;
  std::string short_;
  std::string legal_;
};

}  // namespace kestrova
