#pragma once

#include <string>

#include "comlink/SerialDevices.h"

namespace kestrova::test {

// A made-up /dev and /sys under a folder, for detection tests: device
// nodes are plain files, by-id names are symbolic links, and sysfs is
// folders of attribute files reached through class/tty/NAME/device links,
// laid out as the kernel lays them out for USB adapters.
class FakeDeviceTree {
 public:
  // Makes root/dev and root/sys.
  explicit FakeDeviceTree(std::string root);

  SerialDeviceRoots Roots() const { return {root_ + "/dev", root_ + "/sys"}; }

  // dev/NAME as a plain file; answers its path.
  std::string Node(const std::string& name) const;
  // dev/serial/by-id/NAME, a link to `target` (kept as given: "../../ttyUSB0"
  // as udev writes it, or an absolute path); answers the link's path.
  std::string ById(const std::string& name, const std::string& target) const;
  // sys/class/tty/KERNEL/device as a relative link to sys/FOLDER (made).
  void TtyDevice(const std::string& kernel, const std::string& folder) const;
  // sys/FOLDER/NAME holding `text` exactly.
  void Attribute(const std::string& folder, const std::string& name, const std::string& text) const;

  // An FTDI-like adapter: ttyUSB<number> under a USB device with
  // manufacturer, product and serial, and its by-id link.
  std::string Adapter(int number, const std::string& manufacturer, const std::string& product,
                      const std::string& serial) const;

 private:
  std::string root_;
};

}  // namespace kestrova::test
