#include <clocale>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/qt/QtProfile.h"

int main(int argc, char** argv) {
  // Report texts are printf-formatted with a decimal point, whatever the
  // user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  kestrova::QtProfile profile;
  return kestrova::RunCli(args, profile, stdout, stderr);
}
