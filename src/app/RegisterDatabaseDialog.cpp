#include "app/RegisterDatabaseDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "register/OpenJointStore.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {

RegisterDatabaseDialog::RegisterDatabaseDialog(const std::string& current, Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      defaultFile_(new QRadioButton(
          QStringLiteral("The &default file, %1").arg(QString::fromStdString(DefaultRegisterPath())), this)),
      sqliteFile_(new QRadioButton(QStringLiteral("Another &SQLite file:"), this)),
      server_(new QRadioButton(QStringLiteral("A &PostgreSQL server, shared with a team:"), this)),
      file_(new QLineEdit(this)),
      connection_(new QLineEdit(this)) {
  setWindowTitle(QString::fromUtf8(kRegisterDatabaseTitle));
  defaultFile_->setObjectName(QStringLiteral("defaultFileButton"));
  sqliteFile_->setObjectName(QStringLiteral("sqliteFileButton"));
  server_->setObjectName(QStringLiteral("serverButton"));
  file_->setObjectName(QStringLiteral("fileEdit"));
  connection_->setObjectName(QStringLiteral("connectionEdit"));
  connection_->setPlaceholderText(QStringLiteral("postgresql://inspector@registry.example/joints"));
  auto* group = new QButtonGroup(this);
  for (QRadioButton* button : {defaultFile_, sqliteFile_, server_}) group->addButton(button);

  switch (KindOfLocation(current)) {
    case RegisterKind::DefaultFile:
      defaultFile_->setChecked(true);
      break;
    case RegisterKind::SqliteFile:
      sqliteFile_->setChecked(true);
      file_->setText(QString::fromStdString(current));
      break;
    case RegisterKind::Postgres:
      server_->setChecked(true);
      connection_->setText(QString::fromStdString(current));
      break;
  }

  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  browse->setObjectName(QStringLiteral("browseButton"));
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &RegisterDatabaseDialog::Browse);
  auto* hint = new QLabel(QStringLiteral("The password is never written here: libpq reads it from ~/.pgpass "
                                         "(or the file PGPASSFILE names), or the server knows you by peer "
                                         "authentication."),
                          this);
  hint->setWordWrap(true);

  auto* grid = new QGridLayout;
  grid->addWidget(defaultFile_, 0, 0, 1, 3);
  grid->addWidget(sqliteFile_, 1, 0, 1, 3);
  grid->addWidget(file_, 2, 1);
  grid->addWidget(browse, 2, 2);
  grid->addWidget(server_, 3, 0, 1, 3);
  grid->addWidget(connection_, 4, 1, 1, 2);
  grid->addWidget(hint, 5, 1, 1, 2);
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RegisterDatabaseDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  setMinimumWidth(560);

  for (QRadioButton* button : {defaultFile_, sqliteFile_, server_}) {
    connect(button, &QRadioButton::toggled, this, &RegisterDatabaseDialog::UpdateEnabled);
  }
  UpdateEnabled();
}

void RegisterDatabaseDialog::UpdateEnabled() {
  file_->setEnabled(sqliteFile_->isChecked());
  connection_->setEnabled(server_->isChecked());
}

std::string RegisterDatabaseDialog::Location() const {
  if (sqliteFile_->isChecked()) return file_->text().trimmed().toStdString();
  if (server_->isChecked()) return connection_->text().trimmed().toStdString();
  return {};
}

void RegisterDatabaseDialog::accept() {
  const std::string location = Location();
  if (server_->isChecked()) {
    if (location.empty()) {
      prompts_.Message("Enter the server's connection string.", kRegisterDatabaseTitle, PromptIcon::Stop);
      return;
    }
    if (ConnectionStringHasPassword(location)) {
      prompts_.Message(kPasswordRefusedText, kRegisterDatabaseTitle, PromptIcon::Stop);
      return;
    }
    if (KindOfLocation(location) != RegisterKind::Postgres) {
      prompts_.Message("A connection string begins with postgresql:// (or is key=value pairs with a dbname).",
                       kRegisterDatabaseTitle, PromptIcon::Stop);
      return;
    }
  } else if (sqliteFile_->isChecked()) {
    if (location.empty()) {
      prompts_.Message("Choose the register's file.", kRegisterDatabaseTitle, PromptIcon::Stop);
      return;
    }
    // A file name that reads as a connection string would be opened as one.
    if (KindOfLocation(location) != RegisterKind::SqliteFile) {
      prompts_.Message("This reads as a connection string, not a file: choose the PostgreSQL server instead.",
                       kRegisterDatabaseTitle, PromptIcon::Stop);
      return;
    }
  }
  QDialog::accept();
}

void RegisterDatabaseDialog::Browse() {
  const QString chosen = QFileDialog::getSaveFileName(this, QString::fromUtf8(kRegisterDatabaseTitle), file_->text(),
                                                      QStringLiteral("SQLite registers (*.sqlite *.db);;All files (*)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
  if (!chosen.isEmpty()) file_->setText(chosen);
}

bool RunRegisterDatabaseDialog(QWidget* parent, Profile& profile, Prompts& prompts) {
  const std::string current = profile.GetProfileString(kSettingsSection, kKeyRegisterDatabase, "");
  RegisterDatabaseDialog dialog(current, prompts, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const std::string chosen = dialog.Location();
  if (chosen == current) return false;
  profile.WriteProfileString(kSettingsSection, kKeyRegisterDatabase, chosen);
  return true;
}

}  // namespace kestrova
