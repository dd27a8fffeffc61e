#include "cli/CsvCommand.h"

#include "cli/CliText.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "report/CKestrovaDoc.h"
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
}  // namespace kestrova
