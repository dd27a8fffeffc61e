#pragma once

#include <string>

#include "platform/Prompts.h"

namespace kestrova {

// The folder-name dialog's model: the edit field, Reset (also Escape, which
// therefore never closes the dialog) and OK with its validation and
// confirmation. The dialog can only be left by confirming a valid name.
// Names are Windows-1252 text, like every text of the core.
class FolderNameDialog {
 public:
  explicit FolderNameDialog(std::string proposed) : proposed_(proposed), name_(std::move(proposed)) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  void Reset() { name_ = proposed_; }

  // OK pressed: true when the dialog closes with Name().
  bool Ok(Prompts& prompts) const;

  // Whether a name is accepted: not empty, not "." or "..", and holding
  // none of \ / : * ? " < > |.
  static bool IsValid(const std::string& name);
  static void ShowInvalid(Prompts& prompts);

  static constexpr const char* kPrompt =
      "You may use the following folder name or type in a different name.  This is where your newly downloaded "
      "joint reports will be stored:";
  static constexpr const char* kNoteTitle = "Note:";
  static constexpr const char* kNoteText = "Please do not use any of the following characters in your folder name:";
  static constexpr const char* kNoteCharacters = "\\  /  :  *  ?  \"  <  >  |";

 private:
  std::string proposed_;
  std::string name_;
};

// Asks for the download folder's name; the desktop program shows the
// dialog, the command line answers with its --folder option.
class FolderNamePrompt {
 public:
  virtual ~FolderNamePrompt() = default;
  virtual std::string AskFolderName(const std::string& proposed) = 0;
};

}  // namespace kestrova
