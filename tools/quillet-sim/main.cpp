// quillet-sim: the data logger's side of a download, offering its report
// set by ZMODEM on a tty device.
#include <cstdio>
#include <string>
#include <vector>

#include "quillet-sim/Logger.h"
#include "quillet-sim/Options.h"

int main(int argc, char** argv) {
  using namespace kestrova::quilletsim;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "quillet-sim: %s\n\n%s", parsed.error.c_str(), HelpText().c_str());
    return 2;
  }
  if (parsed.options->help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return RunLogger(*parsed.options);
}
