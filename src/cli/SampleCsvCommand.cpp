#include "cli/SampleCsvCommand.h"

#include <filesystem>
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
  // The report folder becomes the current directory once it is made sure
  // of: the files are named by their full paths before the first export.
  std::vector<std::string> files;
  for (const std::string& operand : options.operands) {
    std::error_code error;
    const auto full = std::filesystem::absolute(operand, error);
    files.push_back(error ? operand : full.string());
  }
  bool failed = false;
  for (const std::string& file : files) {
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
