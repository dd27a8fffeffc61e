#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/CDlgDownloadStatus.h"
#include "extract/ExtractSession.h"
#include "extract/FolderNameDialog.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The profile key (section "Settings", int 0 or 1) of the request
// protocol's verify-blocks mode.
inline constexpr const char* kKeyVerifyBlocks = "Verify Blocks";
bool VerifyBlocksSetting(Profile& profile);
void StoreVerifyBlocksSetting(Profile& profile, bool on);

// What a front end brings to a download: the dialogs it shows (or the
// lines it writes) and how it waits between ticks.
class DownloadFrontEnd {
 public:
  virtual ~DownloadFrontEnd() = default;
  // Shows the download status dialog over `session` (made, not yet
  // opened) and drives it - OnInitDialog, the 50 ms ticks, the wakes on
  // input, the button - until it is closed.
  virtual void RunDownloadDialog(CDlgDownloadStatus& session) = 0;
  // Shows the extraction of what came, or runs it to its end.
  virtual void RunExtraction(ExtractSession& extraction) = 0;
};

// One download: the line, the equipment, how to open the port.
struct DownloadJob {
  std::uint16_t portNumber = 0;
  int equipment = kEquipmentNone;
  // How the status texts name the line ("COM1" when empty) and the
  // device the port stands for.
  std::string lineName;
  std::string device;
  CDlgDownloadStatus::PortOpener openPort;
  CDlgDownloadStatus::Options options;
  const TickClock* clock = nullptr;  // the monotonic clock when none
};

struct DownloadOutcome {
  // The download folder could not be made (its message was shown).
  bool noFolder = false;
  // The session ended in its error state.
  bool failed = false;
  // The file handed to the extraction; empty when none was (cancelled,
  // or failed before a file).
  std::string downloaded;
  bool extractionFailed = false;
  std::vector<std::string> written;  // the report files the extraction wrote
};

// The Download command after the equipment is chosen, for both front
// ends: the private download folder, the download status dialog, and,
// when a downloaded file results, its extraction into a new download
// folder of the report folder (asking for the folder's name through
// `folderNames`, with the summary at the end).
DownloadOutcome DownloadThenExtract(const DownloadJob& job, DownloadFrontEnd& frontEnd, ReportFolder& reportFolder,
                                    Prompts& prompts, const Clock& wallClock, FolderNamePrompt* folderNames);

}  // namespace kestrova
