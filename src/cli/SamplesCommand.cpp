#include "cli/SamplesCommand.h"

#include <cstring>
#include <string>
#include <vector>

#include "cli/CliText.h"
#include "extract/DownloadBuilder.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "report/SampleReports.h"

namespace kestrova {
int RunSamples(const CliOptions& options, std::FILE* out, std::FILE* err) {
  const std::string& folder = options.operands.front();
  std::vector<std::string> written;
  int status = WriteSampleReports(folder, written);
  if (status == 0) status = WriteSampleDownloads(folder + (folder.ends_with('/') ? "" : "/") + "downloads", written);
  for (const std::string& path : written) {
    Write(out, path);
    Write(out, "\n");
  }
  if (status != 0) {
    StreamPrompts(err).Message(
        "Could not write the samples into " + Utf8ToCp1252(folder) + ": " + std::strerror(-status), {},
        PromptIcon::Stop);
    return kExitFailed;
  }
  return kExitDone;
}
}  // namespace kestrova
