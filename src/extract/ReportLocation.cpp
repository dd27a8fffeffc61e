#include "extract/ReportLocation.h"

#include <filesystem>

#include "platform/TextEncoding.h"

namespace kestrova {

bool ReportLocationCommand::Finish(bool ok, std::string newPath) {
  if (!ok || newPath.empty()) return false;
  const PromptAnswer answer =
      prompts_.Show(Prompt{"Are you sure you want to change the report folder location to:\n" + Utf8ToCp1252(newPath),
                           "Please confirm", PromptIcon::Question, PromptButtons::YesNo});
  if (answer != PromptAnswer::Yes) return false;
  if (!newPath.ends_with('/')) newPath += '/';
  // A relative path is answered in full, from where the program was
  // started; compared in that form, a folder that was made is not taken
  // for a fallback.
  if (!newPath.starts_with('/')) {
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    if (!error) newPath = cwd + (cwd.ends_with('/') ? "" : "/") + newPath;
  }
  const std::string result = folder_.EnsureReportFolder(newPath);
  // Stored whatever it is: the default after a fallback, or empty when not
  // even the default could be made.
  folder_.StoreReportFolder(result);
  if (result != newPath) {
    prompts_.Message("Please make sure drive exists and not write protected.",
                     "Error: could not create folder " + Utf8ToCp1252(newPath), PromptIcon::Stop);
  }
  doc_.m_bUseReportFolder = 1;
  return true;
}

}  // namespace kestrova
