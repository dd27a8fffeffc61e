#include "extract/ConvertDownloads.h"

#include "extract/ExtractSession.h"

namespace kestrova {

std::string ConvertDownloadsCommand::Begin() {
  doc_.m_strConvertFolder = folder_.EnsureReportFolder(doc_.m_strConvertFolder);
  return doc_.m_strConvertFolder;
}

bool ConvertDownloadsCommand::Finish(const DialogResult& result, const Extraction& extraction) {
  doc_.m_strConvertFolder = result.folder;
  if (result.outcome == DialogResult::kTooManyFiles) {
    prompts_.Message("Please select a smaller group of files", "Too many files selected");
  }
  // The filter chosen is kept, also when the dialog was cancelled.
  doc_.SetOpenFilterIndex(result.filterIndex);
  if (result.outcome != DialogResult::kOk) return false;
  for (const std::string& file : result.files) {
    if (extraction) {
      extraction(file);
    } else {
      ExtractSession session(file, false, folder_, prompts_, clock_);
      session.Run();
    }
  }
  doc_.m_bUseReportFolder = 1;
  return true;
}

}  // namespace kestrova
