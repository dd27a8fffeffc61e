#include "comlink/SerialDevices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace kestrova {
namespace fs = std::filesystem;
namespace {

constexpr int kPorts = 4;

// Sysfs attribute files are a line of text. A USB adapter's strings come
// from the adapter itself, so they are outside bytes: read a bounded
// amount, and turn control characters (a tab or line feed would break
// the one-line forms they are shown in) into spaces.
constexpr std::size_t kMaxAttributeBytes = 256;

std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string raw(kMaxAttributeBytes, '\0');
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  raw.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  std::string text;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    const bool blank = byte < 0x20 || byte == 0x7F || c == ' ';
    if (blank) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool IsFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error);
}

bool Within(const fs::path& path, const fs::path& root) {
  const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

// The adapter's own words for a tty, from sysfs: class/tty/NAME/device is
// the port (ttyUSB: the usb-serial port, whose parent is the USB interface
// and grandparent the USB device; ttyACM: the interface itself). The USB
// device is the nearest of those folders that has the device's
// attributes; built-in ports have none.
std::string DescriptionOf(const fs::path& sysRoot, const std::string& kernelName) {
  if (kernelName.empty()) return {};
  std::error_code error;
  fs::path folder = fs::canonical(sysRoot / "class" / "tty" / kernelName / "device", error);
  if (error) return {};
  fs::path below;
  for (int level = 0; level < 3 && Within(folder, sysRoot); ++level) {
    if (IsFile(folder / "idVendor") || IsFile(folder / "product") || IsFile(folder / "manufacturer")) {
      const std::string manufacturer = ReadAttribute(folder / "manufacturer");
      const std::string product = ReadAttribute(folder / "product");
      std::string name;
      if (!manufacturer.empty() && !product.empty() && !product.starts_with(manufacturer)) {
        name = manufacturer + " " + product;
      } else {
        name = product.empty() ? manufacturer : product;
      }
      if (name.empty() && !below.empty()) name = ReadAttribute(below / "interface");
      if (name.empty()) {
        const std::string vendor = ReadAttribute(folder / "idVendor");
        const std::string model = ReadAttribute(folder / "idProduct");
        if (!vendor.empty() && !model.empty()) name = "USB device " + vendor + ":" + model;
      }
      const std::string serial = ReadAttribute(folder / "serial");
      if (!serial.empty()) name += (name.empty() ? "serial " : ", serial ") + serial;
      return name;
    }
    below = folder;
    folder = folder.parent_path();
  }
  return {};
}

// "ttyUSB" + digits: the number, else -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 6) return -1;
  int number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

bool IsBuiltIn(const std::string& kernelName) {
  return NumberAfter(kernelName, "ttyS") >= 0;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class Detection {
 public:
  explicit Detection(const SerialDeviceRoots& roots) : dev_(WithoutTrailingSlash(roots.dev)) {
    std::error_code error;
    sysRoot_ = fs::weakly_canonical(WithoutTrailingSlash(roots.sys), error);
    if (error) sysRoot_ = roots.sys;
    devRoot_ = fs::weakly_canonical(dev_, error);
    if (error) devRoot_ = dev_;
  }

  // Adds the device that `path` resolves to, unless it is listed already
  // or leads nowhere.
  void Add(const std::string& path, const std::string& byIdName) {
    std::error_code error;
    const fs::path node = fs::canonical(path, error);
    if (error || fs::is_directory(node, error)) return;
    if (!nodes_.insert(node.string()).second) return;
    SerialDevice device;
    device.path = path;
    device.byIdName = byIdName;
    device.node = node.string();
    device.kernelName = KernelNameOf(node);
    // Only the kernel's own tty names have a sysfs entry ("pts/3" has none).
    if (device.kernelName.find('/') == std::string::npos) {
      device.description = DescriptionOf(sysRoot_, device.kernelName);
    }
    device.builtIn = IsBuiltIn(device.kernelName);
    devices_.push_back(std::move(device));
  }

  void AddById() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(dev_) / "serial" / "by-id", error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) Add(dev_ + "/serial/by-id/" + name, name);
  }

  // ttyUSB0, ttyUSB1, ..., ttyUSB10: by number, not by text.
  void AddNumbered(const std::string& prefix) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dev_, error)) {
      const std::string name = entry.path().filename().string();
      if (const int number = NumberAfter(name, prefix); number >= 0) found.emplace_back(number, name);
    }
    std::sort(found.begin(), found.end());
    for (const auto& [number, name] : found) Add(dev_ + "/" + name, {});
  }

  void AddBuiltIn() {
    for (int port = 0; port < kPorts; ++port) Add(dev_ + "/ttyS" + std::to_string(port), {});
  }

  std::vector<SerialDevice> Take() { return std::move(devices_); }

 private:
  // The node's name under the device folder: "ttyUSB0", or "pts/3" for a
  // pseudo-terminal that a link leads to (tests, and stand-ins for
  // equipment); a node anywhere else by its file name.
  std::string KernelNameOf(const fs::path& node) const {
    for (const fs::path& root : {devRoot_, fs::path("/dev")}) {
      if (Within(node, root) && node != root) return node.lexically_relative(root).string();
    }
    return node.filename().string();
  }

  std::string dev_;
  fs::path devRoot_;
  fs::path sysRoot_;
  std::set<std::string> nodes_;
  std::vector<SerialDevice> devices_;
};

}  // namespace

std::string SerialDeviceKey(int portNumber) {
  return "Serial Device " + std::to_string(portNumber + 1);
}

std::string SerialDevicePath(Profile& profile, int portNumber) {
  std::string path = profile.GetProfileString("Settings", SerialDeviceKey(portNumber), "");
  return path.empty() ? "/dev/ttyS" + std::to_string(portNumber) : path;
}

void StoreSerialDevicePath(Profile& profile, int portNumber, const std::string& path) {
  profile.WriteProfileString("Settings", SerialDeviceKey(portNumber), path);
}

bool HasSerialDeviceMapping(Profile& profile) {
  for (int port = 0; port < kPorts; ++port) {
    if (!profile.GetProfileString("Settings", SerialDeviceKey(port), "").empty()) return true;
  }
  return false;
}

std::vector<SerialDevice> DetectSerialDevices(const SerialDeviceRoots& roots) {
  Detection detection(roots);
  detection.AddById();
  detection.AddNumbered("ttyUSB");
  detection.AddNumbered("ttyACM");
  detection.AddBuiltIn();
  return detection.Take();
}

std::string SerialDeviceDetails(const SerialDevice& device, const std::string& shown) {
  std::string details = device.description;
  if (!device.kernelName.empty() && !shown.ends_with("/" + device.kernelName)) {
    details += (details.empty() ? "" : ", ") + device.kernelName;
  }
  return details;
}

std::string SerialDeviceLabel(const SerialDevice& device, const std::string& shown) {
  const std::string details = SerialDeviceDetails(device, shown);
  return details.empty() ? shown : shown + " (" + details + ")";
}

std::string SerialDeviceLabel(const SerialDevice& device) {
  return SerialDeviceLabel(device, device.path);
}

const SerialDevice* FindSerialDevice(const std::vector<SerialDevice>& devices, const std::string& path) {
  if (path.empty()) return nullptr;
  std::error_code error;
  const fs::path node = fs::canonical(path, error);
  for (const SerialDevice& device : devices) {
    if (device.path == path || device.node == path || (!error && device.node == node.string())) return &device;
  }
  return nullptr;
}

const SerialDevice* MapFirstAdapter(Profile& profile, const std::vector<SerialDevice>& detected) {
  if (HasSerialDeviceMapping(profile)) return nullptr;
  const auto adapter =
      std::find_if(detected.begin(), detected.end(), [](const SerialDevice& device) { return !device.builtIn; });
  if (adapter == detected.end()) return nullptr;
  StoreSerialDevicePath(profile, 0, adapter->path);
  return &*adapter;
}

}  // namespace kestrova
