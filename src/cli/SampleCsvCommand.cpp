#include "cli/SampleCsvCommand.h"

#include <string>
#include <vector>

#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"
#include "view/SampleCsv.h"

namespace kestrova {

int RunSampleCsv(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  ReportFolder reportFolder(profile, prompts);
  bool failed = false;
  for (const std::string& file : options.operands) {
    CKestrovaDoc doc(profile, prompts);
    if (!doc.OnOpenDocument(file)) {
      failed = true;
      continue;
    }
    const SampleCsvResult result = ExportSampleCsv(doc, reportFolder, prompts);
    if (!result.written) {
      failed = true;
      continue;
    }
    const std::string line = result.path + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fflush(out);
  return failed ? kExitFailed : kExitDone;
}

}  // namespace kestrova
