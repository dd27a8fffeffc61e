/*
 * Builds throwaway copies of /dev and /sys on disk so that serial port detection can run without
 * hardware. Each call writes straight to the file system below root_, and the object holds no
 * other state, so a test composes its tree by calling the parts it needs. Adapter ties them
 * together: the node, the sysfs link and attributes, and the by-id link all share one kernel name.
 */
#include "support/FakeDeviceTree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace kestrova::test {
namespace fs = std::filesystem;

FakeDeviceTree::FakeDeviceTree(std::string root) : root_(std::move(root)) {
  fs::create_directories(root_ + "/dev");
  fs::create_directories(root_ + "/sys");
}

std::string FakeDeviceTree::Node(const std::string& name) const {
  const std::string path = root_ + "/dev/" + name;
  // One byte is written so the file comes into being. A stream that fails to open does not throw
  // by itself, hence the check that follows.
  std::ofstream(path).put('\0');
  if (!fs::exists(path)) throw std::runtime_error("cannot make " + path);
  return path;
}

std::string FakeDeviceTree::ById(const std::string& name, const std::string& target) const {
  const fs::path folder = root_ + "/dev/serial/by-id";
  fs::create_directories(folder);
  fs::create_symlink(target, folder / name);
  return (folder / name).string();
}

void FakeDeviceTree::TtyDevice(const std::string& kernel, const std::string& folder) const {
  const fs::path target = fs::path(root_) / "sys" / folder;
  const fs::path tty = fs::path(root_) / "sys" / "class" / "tty" / kernel;
  fs::create_directories(target);
  fs::create_directories(tty);
  // The link is relative, so it resolves inside this tree: for Adapter(0, ...) it reads
  // ../../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0.
  fs::create_symlink(fs::relative(target, tty), tty / "device");
}

void FakeDeviceTree::Attribute(const std::string& folder, const std::string& name, const std::string& text) const {
  const fs::path dir = fs::path(root_) / "sys" / folder;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out << text;
}

std::string FakeDeviceTree::Adapter(int number, const std::string& manufacturer, const std::string& product,
                                    const std::string& serial) const {
  const std::string kernel = "ttyUSB" + std::to_string(number);
  // Number 0 gives device 1-1 and interface 1-1:1.0. The attributes sit on the device, two folders
  // above the one the tty link reaches, so a reader has to climb to find them.
  const std::string usb = "devices/pci0000:00/usb1/1-" + std::to_string(number + 1);
  const std::string interface = usb + "/1-" + std::to_string(number + 1) + ":1.0";
  Node(kernel);
  TtyDevice(kernel, interface + "/" + kernel);
  Attribute(usb, "idVendor", "0403\n");
  Attribute(usb, "manufacturer", manufacturer + "\n");
  Attribute(usb, "product", product + "\n");
  Attribute(usb, "serial", serial + "\n");
  std::string name = "usb-" + manufacturer + "_" + product + "_" + serial + "-if00-port0";
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return ById(name, "../../" + kernel);
}

}  // namespace kestrova::test
