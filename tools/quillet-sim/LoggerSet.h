#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/DownloadBuilder.h"

namespace kestrova::quilletsim {

// The three files of a data logger's report set, by suffix.
inline constexpr const char* kDataSuffix = ".dat";
inline constexpr const char* kIndexSuffix = ".inx";
inline constexpr const char* kVersionSuffix = ".v~~";

struct SetFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// `records` joints as the logger stores them: packed records of one job,
// joint numbers 1 to `records`, some minutes apart, each weld curve with
// its own noise; and the logger's identification block.
QuilletDownload LoggerDownload(int records);

// The set's files as the logger offers them, in that order: BASE.dat,
// BASE.inx and, unless left out, BASE.v~~.
std::vector<SetFile> LoggerSetFiles(const std::string& base, const QuilletFiles& files, bool withVersion);

}  // namespace kestrova::quilletsim
