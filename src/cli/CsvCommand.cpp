#include "cli/CsvCommand.h"

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "cli/SampleCsvCommand.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "report/CKestrovaDoc.h"
#include "report/PressureUnits.h"
#include "report/ReportFolder.h"
#include "view/CsvConversion.h"

namespace kestrova {
int RunCsv(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  CKestrovaDoc doc(profile, prompts);
  ReportFolder reportFolder(profile, prompts);
  const CsvConversionResult result = CsvConversion(doc, reportFolder, prompts).Run(options.operands);
  WriteLines(out, result.written);
  return result.stoppedAt.empty() && result.failures == 0 ? kExitDone : kExitFailed;
}

CliCommand CsvCommandRow() {
  return {
      "csv",
      {"kestrova-cli csv     [--samples] [--unit " + PressureUnitWords("|", "|") +
       "] [--date mdy|dmy] [--report-folder DIR] FILE..."},
      "csv      writes a CSV file of each machine-controller report into the\n"
      "         report folder's CSV folder, and prints each path; with --samples,\n"
      "         the sample series of each data-logger report instead (\"... samples.csv\":\n"
      "         time in seconds to a tenth, pressure in the unit, psi whole, bar and\n"
      "         kg/cm\u00b2 to a tenth); a machine-controller report is refused (exit 1)\n",
      {FlagOption("--samples", "the sample series of data-logger reports", [](CliOptions& o) { o.samples = true; }),
       UnitOption(), DateOption(), ReportFolderOption()},
      [](const CliOptions& o) -> std::string { return o.operands.empty() ? "csv takes one or more report files" : ""; },
      [](const CliOptions& o, CliContext& c) {
        return o.samples ? RunSampleCsv(o, c.stored, c.out, c.err) : RunCsv(o, c.stored, c.out, c.err);
      }};
}

}  // namespace kestrova
