#include "cli/SamplesCommand.h"

#include <cstring>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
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

CliCommand SamplesCommandRow() {
  return {"samples",
          {"kestrova-cli samples DIR"},
          "samples  writes one sample report of every equipment family into DIR and\n"
          "         sample downloads into DIR/downloads\n",
          {},
          [](const CliOptions& o) -> std::string { return o.operands.size() == 1 ? "" : "samples takes one folder"; },
          [](const CliOptions& o, CliContext& c) { return RunSamples(o, c.out, c.err); }};
}

}  // namespace kestrova
