#pragma once

#include <QDialog>

#include <string>

#include "app/RegisterLocation.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

class QLineEdit;
class QRadioButton;

namespace kestrova {

// The "Joint Register Database" dialog: the default register file,
// another SQLite file, or a PostgreSQL server's connection string. A
// connection string holding a password is refused with a message, and
// the dialog stays open: passwords belong in ~/.pgpass, never in the
// settings file.
class RegisterDatabaseDialog final : public QDialog {
  Q_OBJECT

 public:
  // current: the location stored now ("" for the default file).
  RegisterDatabaseDialog(const std::string& current, Prompts& prompts, QWidget* parent = nullptr);

  // The location chosen, as the setting stores it.
  std::string Location() const;

  void accept() override;

 private:
  void Browse();
  void UpdateEnabled();

  Prompts& prompts_;
  QRadioButton* defaultFile_;
  QRadioButton* sqliteFile_;
  QRadioButton* server_;
  QLineEdit* file_;
  QLineEdit* connection_;
};

// Runs the dialog and stores its choice under kKeyRegisterDatabase;
// answers whether the location changed.
bool RunRegisterDatabaseDialog(QWidget* parent, Profile& profile, Prompts& prompts);

inline constexpr const char* kRegisterDatabaseTitle = "Joint Register Database";

}  // namespace kestrova
