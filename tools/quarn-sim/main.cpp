// quarn-sim: the equipment's side of the request protocol on a tty device,
// serving a "data.qn" file or a memory built from records, with faults.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "extract/ReadOnlyFile.h"
#include "quarn-sim/FamilyFile.h"
#include "quarn-sim/Options.h"
#include "quarn-sim/QuarnImage.h"
#include "quarn-sim/Server.h"
#include "report/FileRead.h"

namespace {

using namespace kestrova::quarnsim;

// The memory to serve: 0, or the exit status after a message.
int LoadImage(const Options& options, std::vector<std::uint8_t>& file) {
  if (options.dataFile.empty()) {
    file = BuildFamilyFile(options.family, options.records);
    return 0;
  }
  // Nothing past what a 16-bit block number can reach is ever served.
  if (const int status = kestrova::ReadOnlyFile::ReadStart(options.dataFile, QuarnImage::kLongestServed, file);
      status != 0) {
    std::fprintf(stderr, "quarn-sim: cannot read %s: %s\n", options.dataFile.c_str(),
                 kestrova::ReadFailureReason(status).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "quarn-sim: %s\n\n%s", parsed.error.c_str(), HelpText().c_str());
    return 2;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  std::vector<std::uint8_t> file;
  if (const int status = LoadImage(options, file); status != 0) return status;
  const QuarnImage image(std::move(file));
  if (image.MissingBytes() > 0) {
    std::fprintf(stderr, "quarn-sim: %s lacks %llu of its 80 + T + D bytes; they are served as zeros\n",
                 options.dataFile.c_str(), static_cast<unsigned long long>(image.MissingBytes()));
  }
  return Serve(options, image);
}
