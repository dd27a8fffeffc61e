#include "comlink/SerialDevices.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kestrova {
namespace {

std::string KeyOf(int portNumber) {
  return "Serial Device " + std::to_string(portNumber + 1);
}

std::vector<std::string> Matching(const std::filesystem::path& folder, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::string SerialDevicePath(Profile& profile, int portNumber) {
  return profile.GetProfileString("Settings", KeyOf(portNumber), "/dev/ttyS" + std::to_string(portNumber));
}

void StoreSerialDevicePath(Profile& profile, int portNumber, const std::string& path) {
  profile.WriteProfileString("Settings", KeyOf(portNumber), path);
}

std::vector<std::string> DetectSerialDevices() {
  std::vector<std::string> devices = Matching("/dev/serial/by-id", "");
  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    for (std::string& path : Matching("/dev", prefix)) devices.push_back(std::move(path));
  }
  for (int port = 0; port < 4; ++port) {
    const std::string path = "/dev/ttyS" + std::to_string(port);
    std::error_code error;
    if (std::filesystem::exists(path, error)) devices.push_back(path);
  }
  return devices;
}

}  // namespace kestrova
