// line-sim: the serial line between two programs under test, at a chosen
// baud rate and with injected faults, over two pseudo-terminal pairs.
#include <cstdio>
#include <string>
#include <vector>

#include "line-sim/Options.h"
#include "line-sim/PtyRelay.h"

int main(int argc, char** argv) {
  using namespace kestrova::linesim;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.options) {
    std::fprintf(stderr, "line-sim: %s (see --help)\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options->help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return RunRelay(*parsed.options);
}
