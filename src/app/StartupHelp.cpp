#include "app/StartupHelp.h"

#include "KestrovaVersion.h"

namespace kestrova {

namespace {

constexpr const char* kUsage =
    "Usage: kestrova [REPORT.wdx]\n"
    "       kestrova /p REPORT\n"
    "       kestrova /pt REPORT PRINTER\n"
    "       kestrova --help | --version\n"
    "The desktop program: shows the joint report file named (or none), with\n"
    "its menus for downloading, opening, printing and exporting reports. A\n"
    "report named while the program runs already with the same settings is\n"
    "shown by the running one.\n"
    "\n"
    "  /p REPORT           print the report on the default printer, without\n"
    "                      the window\n"
    "  /pt REPORT PRINTER  print the report on the printer named (as\n"
    "                      lpstat -p names it), without the window\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "Qt's own options (such as -platform offscreen) are taken as well.\n"
    "\n"
    "Exit status: 0 done; 1 the report named could not be opened or printed.\n";

}  // namespace

std::optional<std::string> StartupHelpText(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return std::string(kUsage);
    if (argument == "--version") return std::string("kestrova ") + VersionText() + "\n";
  }
  return std::nullopt;
}

}  // namespace kestrova
