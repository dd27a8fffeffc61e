/*
 * Asks for a folder name and lets the user go only with one the model accepts. The model holds the
 * name in Windows-1252 and the edit field holds Unicode, so the text is converted each way. OK
 * copies the field into the model and has it checked, while Reset and Escape load the field from
 * the model again. AskFolderName wraps one modal run of this.
 */
#include "app/dialogs/FolderNameQtDialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogText.h"

namespace kestrova {

FolderNameQtDialog::FolderNameQtDialog(const std::string& proposed, Prompts& prompts, QWidget* parent)
    : QDialog(parent, kNoCloseBoxFlags), model_(proposed), prompts_(prompts), edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Folder Name"));

  auto* prompt = new QLabel(FromCp1252(FolderNameDialog::kPrompt), this);
  prompt->setWordWrap(true);
  edit_->setObjectName(QStringLiteral("folderNameEdit"));
  // Taken from the model and not from proposed, so the field starts with the name the model really
  // holds.
  edit_->setText(FromCp1252(model_.Name()));

  auto* note = new QFrame(this);
  note->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* noteLayout = new QVBoxLayout(note);
  noteLayout->addWidget(new QLabel(FromCp1252(FolderNameDialog::kNoteTitle), note));
  auto* noteText = new QLabel(FromCp1252(FolderNameDialog::kNoteText), note);
  noteText->setWordWrap(true);
  noteLayout->addWidget(noteText);
  noteLayout->addWidget(new QLabel(FromCp1252(FolderNameDialog::kNoteCharacters), note), 0, Qt::AlignHCenter);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* reset = new QPushButton(QStringLiteral("Reset"), this);
  reset->setObjectName(QStringLiteral("resetButton"));
  // Keeps Enter on OK even while Reset has the focus.
  reset->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &FolderNameQtDialog::OnOk);
  connect(reset, &QPushButton::clicked, this, &FolderNameQtDialog::OnReset);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(reset);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(edit_);
  layout->addWidget(note);
  layout->addLayout(buttons);
  setMinimumWidth(460);
  edit_->selectAll();
  edit_->setFocus();
}

// The base class is not called, so exec goes on and the dialog stays open.
void FolderNameQtDialog::reject() {
  OnReset();
}

void FolderNameQtDialog::closeEvent(QCloseEvent* event) {
  // A window manager's close request must not leave the extraction without
  // a confirmed name.
  event->ignore();
}

void FolderNameQtDialog::OnOk() {
  // The name must be set before Ok, which is not given the field's text. When Ok answers false the
  // dialog stays open and the field keeps what was typed.
  model_.SetName(ToCp1252(edit_->text()));
  if (model_.Ok(prompts_)) accept();
}

void FolderNameQtDialog::OnReset() {
  model_.Reset();
  edit_->setText(FromCp1252(model_.Name()));
  edit_->selectAll();
}

std::string QtFolderNamePrompt::AskFolderName(const std::string& proposed) {
  FolderNameQtDialog dialog(proposed, prompts_, parent_);
  // Only an accepted dialog holds a confirmed name; one ended from outside
  // (the program quitting) keeps the proposal.
  return dialog.exec() == QDialog::Accepted ? dialog.Name() : proposed;
}

}  // namespace kestrova
