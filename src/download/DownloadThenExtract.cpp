#include "download/DownloadThenExtract.h"

#include "download/DownloadFolder.h"
#include "platform/TextEncoding.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {

bool VerifyBlocksSetting(Profile& profile) {
  return profile.GetProfileInt(kSettingsSection, kKeyVerifyBlocks, 0) != 0;
}

void StoreVerifyBlocksSetting(Profile& profile, bool on) {
  profile.WriteProfileInt(kSettingsSection, kKeyVerifyBlocks, on ? 1 : 0);
}

DownloadOutcome DownloadThenExtract(const DownloadJob& job, DownloadFrontEnd& frontEnd, ReportFolder& reportFolder,
                                    Prompts& prompts, const Clock& wallClock, FolderNamePrompt* folderNames) {
  DownloadOutcome outcome;
  // Downloads land in the user's own folder, never in a shared one where
  // another user could plant files under the names the equipment sends.
  const DownloadFolderResult folder = PrivateDownloadFolder();
  if (folder.path.empty()) {
    prompts.Message(Utf8ToCp1252(folder.error), {}, PromptIcon::Stop);
    outcome.noFolder = true;
    return outcome;
  }
  {
    CDlgDownloadStatus session(job.portNumber, job.equipment, folder.path, job.openPort, job.lineName,
                               job.clock != nullptr ? *job.clock : MonotonicClock::Instance(), job.options, job.device);
    frontEnd.RunDownloadDialog(session);
    // Closed in any case: the port is free again before the extraction.
    if (!session.Closed()) session.OnCancel();
    outcome.failed = session.Step() == CDlgDownloadStatus::kStepError;
    outcome.downloaded = session.DownloadedFile();
  }
  if (outcome.downloaded.empty()) return outcome;

  ExtractSession extraction(outcome.downloaded, true, reportFolder, prompts, wallClock, folderNames);
  frontEnd.RunExtraction(extraction);
  outcome.extractionFailed = extraction.Failed();
  outcome.written = extraction.WrittenPaths();
  return outcome;
}

}  // namespace kestrova
