/*
 * Edits which device path each COM port stands for. Each change to a field goes straight into the
 * model, and the note below the field shows what the model says about it. The lists come from the
 * model's detection and can be rebuilt at any time by Refresh. Store is called from OK alone, and
 * the dialog is accepted only when it succeeds.
 */
#include "app/dialogs/SerialDevicesQtDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace kestrova {

SerialDevicesQtDialog::SerialDevicesQtDialog(SerialDeviceMapping& model, Prompts& prompts, QWidget* parent)
    : QDialog(parent), model_(model), prompts_(prompts), found_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Serial Devices"));

  auto* intro = new QLabel(QStringLiteral("Choose the device that each port stands for, or type its path."), this);
  intro->setWordWrap(true);

  auto* rows = new QGridLayout;
  rows->setColumnStretch(1, 1);
  // Ports count from 0 in the model and from 1 on the screen, and each takes two grid rows. Port 2
  // is shown as COM3, with its box in row 4, its note in row 5 and Alt+3 as its shortcut.
  for (int port = 0; port < SerialDeviceMapping::kPorts; ++port) {
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("deviceCom%1").arg(port + 1));
    box->setEditable(true);
    // What is typed stays typed: it is not added to the list of devices.
    box->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the 64 characters set next and not the longest entry, so a long
    // description cannot stretch the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(64);
    auto* label = new QLabel(QStringLiteral("COM&%1:").arg(port + 1), this);
    label->setBuddy(box);
    auto* note = new QLabel(this);
    note->setObjectName(QStringLiteral("noteCom%1").arg(port + 1));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxes_[static_cast<std::size_t>(port)] = box;
    notes_[static_cast<std::size_t>(port)] = note;
    rows->addWidget(label, 2 * port, 0);
    rows->addWidget(box, 2 * port, 1);
    rows->addWidget(note, 2 * port + 1, 1);

    // A device picked from the list is kept by its path, which is what the
    // settings hold; the list shows it with its description.
    connect(box, &QComboBox::activated, this, [box](int index) { box->setEditText(box->itemData(index).toString()); });
    // Typing and picking both reach the model through this signal. A pick may first put the item's
    // description into the field; the handler above then replaces it with the path, which arrives
    // here last.
    connect(box, &QComboBox::editTextChanged, this, [this, port](const QString& text) {
      model_.SetPath(port, text.toStdString());
      ShowNote(port);
    });
  }

  found_->setObjectName(QStringLiteral("foundText"));
  auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
  refresh->setObjectName(QStringLiteral("refreshButton"));
  refresh->setAutoDefault(false);
  connect(refresh, &QPushButton::clicked, this, &SerialDevicesQtDialog::OnRefresh);
  auto* foundRow = new QHBoxLayout;
  foundRow->addWidget(found_, 1);
  foundRow->addWidget(refresh);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &SerialDevicesQtDialog::OnOk);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(rows);
  layout->addLayout(foundRow);
  layout->addWidget(buttons);
  // Comes after the loop because it goes through the boxes and notes of every port.
  Fill();
}

// Choices and detected devices are read side by side: entry i of one must describe entry i of the
// other, and there must be no more choices than devices.
void SerialDevicesQtDialog::Fill() {
  const std::vector<std::string> choices = model_.Choices();
  const std::vector<SerialDevice>& detected = model_.Detected();
  for (int port = 0; port < SerialDeviceMapping::kPorts; ++port) {
    QComboBox* box = boxes_[static_cast<std::size_t>(port)];
    // Clearing and filling change the edit text. Unblocked, that would write passing texts into
    // the model before its path is read back below.
    const QSignalBlocker quiet(box);
    box->clear();
    for (std::size_t i = 0; i < choices.size(); ++i) {
      box->addItem(QString::fromStdString(choices[i]), QString::fromStdString(detected[i].path));
    }
    // Filling an empty list makes its first item current. With none current, the field shows just
    // the port's own path, even one that was not detected.
    box->setCurrentIndex(-1);
    box->setEditText(QString::fromStdString(model_.Path(port)));
    // The blocked signal would have refreshed the note, so it is done by hand.
    ShowNote(port);
  }
  found_->setText(detected.empty() ? QStringLiteral("No serial device was found.")
                                   : QStringLiteral("Serial devices found: %1").arg(detected.size()));
}

void SerialDevicesQtDialog::ShowNote(int port) {
  notes_[static_cast<std::size_t>(port)]->setText(QString::fromStdString(model_.Note(port)));
}

// Typed text is in the model already, so rebuilding the boxes does not depend on what they still
// hold.
void SerialDevicesQtDialog::OnRefresh() {
  model_.Detect();
  Fill();
}

void SerialDevicesQtDialog::OnOk() {
  if (model_.Store(prompts_)) accept();
}

bool RunSerialDevicesCommand(QWidget* parent, Profile& profile, Prompts& prompts, const SerialDeviceRoots& roots) {
  // Declared before the dialog, which keeps a reference to it, so that it is destroyed after the
  // dialog.
  SerialDeviceMapping model(profile, roots);
  SerialDevicesQtDialog dialog(model, prompts, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kestrova
