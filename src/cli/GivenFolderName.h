#pragma once

#include <string>

#include "extract/FolderNameDialog.h"
#include "platform/Prompts.h"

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

}  // namespace kestrova
