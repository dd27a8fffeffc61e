#pragma once

#include <QDialog>

#include <string>

#include "extract/FolderNameDialog.h"
#include "platform/Prompts.h"

class QLineEdit;
class QPushButton;

namespace kestrova {

// The "Folder Name" dialog over FolderNameDialog: the prompt, the edit
// field, the note on forbidden characters, OK and Reset. Escape resets
// instead of closing, and there is no close box: the dialog is left only by
// confirming a valid name.
class FolderNameQtDialog final : public QDialog {
  Q_OBJECT

 public:
  FolderNameQtDialog(const std::string& proposed, Prompts& prompts, QWidget* parent = nullptr);

  // The name in Windows-1252; the confirmed one once the dialog is accepted.
  const std::string& Name() const { return model_.Name(); }

  // Escape (and any other cancel) is Reset.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnOk();
  void OnReset();

  FolderNameDialog model_;
  Prompts& prompts_;
  QLineEdit* edit_;
};

// The desktop's answer to the extraction's question for a folder name.
class QtFolderNamePrompt final : public FolderNamePrompt {
 public:
  QtFolderNamePrompt(QWidget* parent, Prompts& prompts) : parent_(parent), prompts_(prompts) {}
  std::string AskFolderName(const std::string& proposed) override;

 private:
  QWidget* parent_;
  Prompts& prompts_;
};

}  // namespace kestrova
