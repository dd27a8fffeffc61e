/*
 * Holds a working copy of the four port paths, read from the profile at construction and written
 * back only by Store, so abandoned edits leave the settings alone. Detection fills a separate
 * list, used to turn a picked label back into a path and to describe a path. State asks the file
 * system anew on each call, so Note and Store judge a path as it is then.
 */
#include "comlink/SerialDeviceMapping.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/TextEncoding.h"

namespace kestrova {
namespace {

std::string Trimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  // Blank-only text leaves first equal to last and gives an empty string, which State reports as
  // kEmpty.
  return text.substr(first, last - first);
}

}  // namespace

SerialDeviceMapping::SerialDeviceMapping(Profile& profile, SerialDeviceRoots roots)
    : profile_(profile), roots_(std::move(roots)) {
  // An unset port reads as its /dev/ttyS default, so a path becomes empty only through SetPath.
  for (int port = 0; port < kPorts; ++port) paths_[static_cast<std::size_t>(port)] = SerialDevicePath(profile_, port);
  Detect();
}

void SerialDeviceMapping::Detect() {
  detected_ = DetectSerialDevices(roots_);
}

std::vector<std::string> SerialDeviceMapping::Choices() const {
  std::vector<std::string> choices;
  for (const SerialDevice& device : detected_) choices.push_back(SerialDeviceLabel(device));
  return choices;
}

void SerialDeviceMapping::SetPath(int port, const std::string& text) {
  std::string path = Trimmed(text);
  // With "/dev/serial/by-id/x (ttyUSB0)" picked, the path becomes "/dev/serial/by-id/x". Text
  // matching no current label is kept as typed.
  for (const SerialDevice& device : detected_) {
    if (SerialDeviceLabel(device) == path) {
      path = device.path;
      break;
    }
  }
  paths_.at(static_cast<std::size_t>(port)) = std::move(path);
}

SerialDeviceMapping::PathState SerialDeviceMapping::State(int port) const {
  const std::string& path = Path(port);
  if (path.empty()) return PathState::kEmpty;
  std::error_code error;
  // Follows links, so a dangling one counts as missing; the error_code form keeps a failed query
  // from throwing, and that too ends as kMissing.
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return PathState::kMissing;
  if (std::filesystem::is_directory(status)) return PathState::kFolder;
  return PathState::kPresent;
}

std::string SerialDeviceMapping::Note(int port) const {
  switch (State(port)) {
    case PathState::kEmpty:
      return "Choose a device or type its path.";
    case PathState::kFolder:
      return "This is a folder, not a serial device.";
    case PathState::kMissing:
      return "Not present now; kept for when the device is plugged in.";
    case PathState::kPresent:
      break;
  }
  const SerialDevice* device = FindSerialDevice(detected_, Path(port));
  return device == nullptr ? std::string() : SerialDeviceDetails(*device, Path(port));
}

bool SerialDeviceMapping::Store(Prompts& prompts) {
  // Checks all ports before the first write, so a refusal at the last cannot leave the earlier
  // ones stored.
  for (int port = 0; port < kPorts; ++port) {
    const PathState state = State(port);
    if (state == PathState::kEmpty) {
      prompts.Message("Choose a device for " + PortName(port) + ": its path may not be empty.", {}, PromptIcon::Stop);
      return false;
    }
    if (state == PathState::kFolder) {
      prompts.Message(PortName(port) + ": " + Utf8ToCp1252(Path(port)) + " is a folder, not a serial device.", {},
                      PromptIcon::Stop);
      return false;
    }
  }
  for (int port = 0; port < kPorts; ++port) StoreSerialDevicePath(profile_, port, Path(port));
  return true;
}

std::string SerialDeviceMapping::PortTip(int port, const std::string& path, const std::vector<SerialDevice>& detected) {
  const std::string head = PortName(port) + ": ";
  // A match by path needs no file, so a device unplugged since detection keeps its label until the
  // next Detect.
  if (const SerialDevice* device = FindSerialDevice(detected, path)) return head + SerialDeviceLabel(*device, path);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return head + path + " (not present)";
  return head + path;
}

}  // namespace kestrova
