#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// One realistic report of every family, built with RecordBuilder: the demo
// data of the program and the seeds of the fuzz corpus.
struct SampleReport {
  std::string fileName;  // e.g. "zvk-ke.wdx"
  std::string description;
  std::vector<std::uint8_t> bytes;
};
std::vector<SampleReport> SampleReports();

// Writes the samples into folder (created if missing); answers 0 or a
// negative errno, and the paths written.
int WriteSampleReports(const std::string& folder, std::vector<std::string>& written);

}  // namespace kestrova
