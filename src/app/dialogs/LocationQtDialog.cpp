/*
 * Lets the user type or browse to a new report folder and hands the outcome to the command. Paths
 * are UTF-8, so they pass through without a code page conversion. RunLocationCommand puts the
 * dialog between Begin, which supplies the folder to start from, and Finish, which decides the
 * answer.
 */
#include "app/dialogs/LocationQtDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

LocationQtDialog::LocationQtDialog(const std::string& current, QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Report File Location"));

  auto* currentText = new QLabel(QString::fromStdString(ReportLocationCommand::CurrentText(current)), this);
  currentText->setObjectName(QStringLiteral("currentFolderText"));
  currentText->setWordWrap(true);
  currentText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* editLabel = new QLabel(QString::fromLatin1(ReportLocationCommand::kEditLabel), this);
  editLabel->setBuddy(edit_);
  edit_->setObjectName(QStringLiteral("newPathEdit"));
  edit_->setText(QString::fromStdString(current));

  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  browse->setObjectName(QStringLiteral("browseButton"));
  // Push buttons in a dialog are auto-default; switched off here, Browse cannot take Enter from
  // OK.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &LocationQtDialog::Browse);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(edit_, 1);
  pathRow->addWidget(browse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(currentText);
  layout->addSpacing(8);
  layout->addWidget(editLabel);
  layout->addLayout(pathRow);
  layout->addWidget(buttons);
  setMinimumWidth(520);
  edit_->selectAll();
  edit_->setFocus();
}

// Typed text comes back as it stands, so it may be empty or lack the closing slash that Browse
// adds.
std::string LocationQtDialog::NewPath() const {
  return edit_->text().toStdString();
}

void LocationQtDialog::Browse() {
  // An empty result means the browser was cancelled, and the field then keeps its text. A chosen
  // /data/reports becomes /data/reports/, while the root / already ends with a slash and stays as
  // it is.
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Report File Location"), edit_->text());
  // Folder paths end with "/" everywhere in the program.
  if (!chosen.isEmpty()) edit_->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
}

bool RunLocationCommand(QWidget* parent, ReportLocationCommand& command) {
  const std::string current = command.Begin();
  LocationQtDialog dialog(current, parent);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Finish is called after Cancel too, with ok false, so each Begin here is followed by a Finish.
  return command.Finish(ok, dialog.NewPath());
}

}  // namespace kestrova
