#pragma once

#include <QDialog>

#include "download/CDlgDownloadStatus.h"

namespace kestrova {

// "Select Equipment to Download": the prompt, the two equipment buttons
// (the request-protocol system above, the data logger below) and Cancel.
// A button press ends the dialog with its selection.
class SelectEquipmentQtDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit SelectEquipmentQtDialog(QWidget* parent = nullptr);

  int Selection() const { return model_.Selection(); }  // an Equipment value

  void reject() override;

 private:
  CDlgSelectEquipment model_;
};

// Runs the dialog: kEquipmentQuarn, kEquipmentQuillet or kEquipmentNone.
int RunSelectEquipment(QWidget* parent);

}  // namespace kestrova
