/*
 * Asks which equipment to download from and answers with the model's selection. Each button, and
 * Escape, first tells the model and then ends the dialog, so the selection is settled by the time
 * exec returns.
 */
#include "app/dialogs/SelectEquipmentQtDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogText.h"

namespace kestrova {

SelectEquipmentQtDialog::SelectEquipmentQtDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromCp1252(CDlgSelectEquipment::kTitle));

  auto* prompt = new QLabel(FromCp1252(CDlgSelectEquipment::kPrompt), this);
  prompt->setWordWrap(true);
  // No button is the default: Enter must not start a download on equipment
  // the user did not choose.
  const auto makeButton = [this](const char* text, const char* name) {
    auto* button = new QPushButton(FromCp1252(text), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
  };
  QPushButton* quarn = makeButton(CDlgSelectEquipment::kQuarnButton, "quarnButton");
  QPushButton* quillet = makeButton(CDlgSelectEquipment::kQuilletButton, "quilletButton");
  QPushButton* cancel = makeButton("Cancel", "cancelButton");
  connect(quarn, &QPushButton::clicked, this, [this] {
    model_.OnQuarn();
    accept();
  });
  connect(quillet, &QPushButton::clicked, this, [this] {
    model_.OnQuillet();
    accept();
  });
  // Connected to the override, so the button and Escape take the same path through the model.
  connect(cancel, &QPushButton::clicked, this, &SelectEquipmentQtDialog::reject);

  auto* equipment = new QVBoxLayout;
  equipment->addWidget(quarn);
  equipment->addWidget(quillet);
  auto* centred = new QHBoxLayout;
  centred->addStretch();
  centred->addLayout(equipment);
  centred->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addSpacing(6);
  layout->addLayout(centred);
  layout->addSpacing(6);
  layout->addLayout(bottom);
  setMinimumWidth(360);
}

// QDialog also sends Escape and a close of the window here. The model has to learn of the cancel
// before the base class ends exec, because the caller reads the selection next.
void SelectEquipmentQtDialog::reject() {
  model_.OnCancel();
  QDialog::reject();
}

int RunSelectEquipment(QWidget* parent) {
  SelectEquipmentQtDialog dialog(parent);
  dialog.exec();
  // The result of exec is not used: both equipment buttons accept, so it could not tell them
  // apart.
  return dialog.Selection();
}

}  // namespace kestrova
