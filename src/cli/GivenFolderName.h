#pragma once

#include <optional>
#include <string>

#include "extract/FolderNameDialog.h"
#include "platform/Prompts.h"
#include "platform/TextEncoding.h"

namespace kestrova {

// Answers the folder-name dialog with the name given on the command line,
// through the dialog's own validation and confirmation.
class GivenFolderName final : public FolderNamePrompt {
 public:
  GivenFolderName(std::string name, Prompts& prompts) : name_(std::move(name)), prompts_(prompts) {}
  std::string AskFolderName(const std::string& proposed) override {
    FolderNameDialog dialog(proposed);
    dialog.SetName(name_);
    dialog.Ok(prompts_);  // valid (checked before any extraction) and answered Yes
    return dialog.Name();
  }

 private:
  std::string name_;
  Prompts& prompts_;
};

// A --folder name for the run: false (the dialog's refusal shown) when
// the dialog would not take it; else `given` answers the dialog with it,
// or stays empty when no name was given.
inline bool TakeGivenFolderName(const std::optional<std::string>& utf8Name, Prompts& prompts,
                                std::optional<GivenFolderName>& given) {
  if (!utf8Name) return true;
  const std::string name = Utf8ToCp1252(*utf8Name);
  if (!FolderNameDialog::IsValid(name)) {
    FolderNameDialog::ShowInvalid(prompts);
    return false;
  }
  given.emplace(name, prompts);
  return true;
}

}  // namespace kestrova
