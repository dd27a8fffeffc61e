#include "extract/FolderNameDialog.h"

#include "report/FileNames.h"

namespace kestrova {

bool FolderNameDialog::IsValid(const std::string& name) {
  return IsPlainFolderName(name);
}

void FolderNameDialog::ShowInvalid(Prompts& prompts) {
  prompts.Message("Invalid folder name.  Please re-enter", "Folder Name", PromptIcon::Stop);
}

bool FolderNameDialog::Ok(Prompts& prompts) const {
  // "." and ".." would put the reports beside the download folders or
  // above the report folder; they are refused like the forbidden signs.
  if (!IsValid(name_)) {
    ShowInvalid(prompts);
    return false;
  }
  const PromptAnswer answer =
      prompts.Show(Prompt{"Accept\n\"" + name_ + "\"\nas folder name?", "Folder Name Confirmation",
                          PromptIcon::Question, PromptButtons::YesNo});
  return answer == PromptAnswer::Yes;
}

}  // namespace kestrova
