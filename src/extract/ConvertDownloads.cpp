#include "extract/ConvertDownloads.h"

#include "extract/ExtractSession.h"

#include <filesystem>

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
  // Each extraction makes the report folder the current directory; the
  // chosen files are named by their full paths before the first one runs.
  std::vector<std::string> files;
  for (const std::string& file : result.files) files.push_back(std::filesystem::absolute(file).string());
  for (const std::string& file : files) {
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
