#include "cli/ExtractCommand.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "cli/GivenFolderName.h"
#include "cli/JointsCommand.h"
#include "extract/ExtractSession.h"
#include "platform/Clock.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "report/ReportFolder.h"

namespace kestrova {
int RunExtract(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  std::optional<GivenFolderName> given;
  if (!TakeGivenFolderName(options.folderName, prompts, given)) return kExitUsage;
  ReportFolder reportFolder(profile, prompts);
  SystemClock clock;
  bool failed = false;
  std::vector<std::string> written;
  for (const std::string& download : options.operands) {
    // With a folder name the extraction runs as after a download (the name
    // answers the dialog, the summary is shown); without one, silently as
    // the conversion of earlier downloads does.
    ExtractSession session(download, given.has_value(), reportFolder, prompts, clock, given ? &*given : nullptr);
    session.Run();
    WriteLines(out, session.WrittenPaths());
    written.insert(written.end(), session.WrittenPaths().begin(), session.WrittenPaths().end());
    failed = failed || session.Failed();
  }
  std::fflush(out);
  AddToRegister(written, profile, err);
  return failed ? kExitFailed : kExitDone;
}

CliCommand ExtractCommandRow() {
  return {"extract",
          {"kestrova-cli extract [--report-folder DIR] [--folder NAME] DOWNLOAD..."},
          "extract  writes every joint record of each download (data.qn, Report.dat,\n"
          "         *.rda, old request-protocol files) as a report file into a new\n"
          "         download folder of the report folder, and prints each path\n",
          {ReportFolderOption(), FolderNameOption()},
          [](const CliOptions& o) -> std::string {
            return o.operands.empty() ? "extract takes one or more downloaded files" : "";
          },
          [](const CliOptions& o, CliContext& c) { return RunExtract(o, c.stored, c.out, c.err); }};
}

}  // namespace kestrova
