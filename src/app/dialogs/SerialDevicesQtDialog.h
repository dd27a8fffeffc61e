#pragma once

#include <QDialog>

#include <array>

#include "comlink/SerialDeviceMapping.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

class QComboBox;
class QLabel;

namespace kestrova {

// The "Serial Devices" dialog over SerialDeviceMapping: a row for each of
// COM1 to COM4 with an editable list of the devices detected (a path may
// be typed instead) and a note on what the path is; Refresh detects again
// (an adapter plugged in meanwhile). OK stores the four paths; Cancel
// changes nothing.
class SerialDevicesQtDialog final : public QDialog {
  Q_OBJECT

 public:
  SerialDevicesQtDialog(SerialDeviceMapping& model, Prompts& prompts, QWidget* parent = nullptr);

 private:
  void Fill();  // the choices into each row, keeping each row's path
  void ShowNote(int port);
  void OnRefresh();
  void OnOk();

  SerialDeviceMapping& model_;
  Prompts& prompts_;
  std::array<QComboBox*, SerialDeviceMapping::kPorts> boxes_{};
  std::array<QLabel*, SerialDeviceMapping::kPorts> notes_{};
  QLabel* found_;
};

// The Settings menu's Serial Devices command. Answers whether the mapping
// was stored.
bool RunSerialDevicesCommand(QWidget* parent, Profile& profile, Prompts& prompts, const SerialDeviceRoots& roots);

}  // namespace kestrova
