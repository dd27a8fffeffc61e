#pragma once

#include <QDialog>

#include <string>

#include "extract/ReportLocation.h"

class QLineEdit;

namespace kestrova {

// The "Report File Location" dialog: the current report folder, and an edit
// field for the new one with a folder browser beside it.
class LocationQtDialog final : public QDialog {
  Q_OBJECT

 public:
  // current: the report folder (UTF-8, as paths are).
  explicit LocationQtDialog(const std::string& current, QWidget* parent = nullptr);

  std::string NewPath() const;  // UTF-8

 private:
  void Browse();

  QLineEdit* edit_;
};

// The Settings menu's Location command: Begin, the dialog, Finish. Answers
// Finish's answer: whether the caller is to run Open in the report folder.
bool RunLocationCommand(QWidget* parent, ReportLocationCommand& command);

}  // namespace kestrova
