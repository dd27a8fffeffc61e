#pragma once

#include <array>
#include <string>
#include <vector>

#include "comlink/SerialDevices.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace kestrova {

// The "Serial Devices" dialog's model: which device each of COM1 to COM4
// stands for, the devices detected to choose from, the check of a typed
// path, and the store into the settings ("Serial Device 1" ... "4").
//
// A path that does not exist now is kept, with a note: an adapter's
// by-id link exists only while it is plugged in, and the user may well
// map it before plugging it in. An empty path or a folder can never be
// opened as a device and is refused on Store.
class SerialDeviceMapping {
 public:
  static constexpr int kPorts = 4;

  // Reads the four paths from the settings and detects the devices.
  explicit SerialDeviceMapping(Profile& profile, SerialDeviceRoots roots = {});

  // Detects again (the dialog's Refresh); the paths stay as they are.
  void Detect();
  const std::vector<SerialDevice>& Detected() const { return detected_; }

  // The texts offered for each port, one a detected device: its label.
  std::vector<std::string> Choices() const;

  const std::string& Path(int port) const { return paths_.at(static_cast<std::size_t>(port)); }
  // What the user typed or picked: a choice's text stands for its
  // device's path; blanks around a typed path are dropped.
  void SetPath(int port, const std::string& text);

  enum class PathState { kPresent, kMissing, kEmpty, kFolder };
  PathState State(int port) const;
  // The line shown under a port's row: what the device is, or why the
  // path may not work; empty when there is nothing to say.
  std::string Note(int port) const;

  // OK: stores all four paths, also those left as they were, so that the
  // user's choice is kept as made (a start finding no mapping would map
  // COM1 by itself). With an empty path or a folder nothing is stored,
  // the prompts say which port, and the answer is false.
  bool Store(Prompts& prompts);

  // "COM1" ... "COM4".
  static std::string PortName(int port) { return "COM" + std::to_string(port + 1); }
  // The COM item's tip: "COM1: " and the device's label; " (not present)"
  // after a path that does not exist now.
  static std::string PortTip(int port, const std::string& path, const std::vector<SerialDevice>& detected);
  std::string PortTip(int port) const { return PortTip(port, Path(port), detected_); }

 private:
  Profile& profile_;
  SerialDeviceRoots roots_;
  std::vector<SerialDevice> detected_;
  std::array<std::string, kPorts> paths_;
};

}  // namespace kestrova
