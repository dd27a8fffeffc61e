#pragma once

#include <string>
#include <vector>

#include "platform/Profile.h"

namespace kestrova {

// The device path behind port number 0 to 3 (COM1 to COM4 on the
// equipment's side): the setting "Serial Device N" (N = 1 to 4) of the
// section "Settings", by default /dev/ttyS0 to /dev/ttyS3. A value stored
// empty counts as none stored.
std::string SerialDevicePath(Profile& profile, int portNumber);
void StoreSerialDevicePath(Profile& profile, int portNumber, const std::string& path);
// The setting's key for port number 0 to 3: "Serial Device 1" ... "4".
std::string SerialDeviceKey(int portNumber);
// Whether any of the four ports has a device stored (not empty).
bool HasSerialDeviceMapping(Profile& profile);

// Where detection looks: the device folder and the kernel's sysfs. Tests
// give folders of their own with a made-up tree of links and files.
struct SerialDeviceRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// One serial device found on this machine.
struct SerialDevice {
  // The path to open and to keep in the settings: the /dev/serial/by-id
  // link when there is one (it names the same adapter whatever USB port
  // it is plugged into and in whatever order), else the device node.
  std::string path;
  std::string byIdName;    // the link's name in serial/by-id; empty when none
  std::string kernelName;  // "ttyUSB0", "ttyACM1", "ttyS0"
  std::string node;        // the device node the path resolves to
  // What the adapter says it is, from sysfs: "FTDI FT232R USB UART, serial
  // A50285BI"; empty when the system gives nothing (built-in ports).
  std::string description;
  bool builtIn = false;  // one of the computer's own ttyS0 to ttyS3

  bool operator==(const SerialDevice&) const = default;
};

// The serial devices present, for the user to choose from: the
// serial/by-id links first (by name), then ttyUSB* and ttyACM* nodes that
// no link names (by number), then the built-in ttyS0 to ttyS3 that exist.
// A link and the node it points to are one device, listed once; a link
// that points nowhere is left out.
std::vector<SerialDevice> DetectSerialDevices(const SerialDeviceRoots& roots = {});

// How a device is shown to the user when it is reached as `shown` (its
// path, or a path the user typed that resolves to it): the path, then in
// parentheses the description and the kernel name where the path does not
// already end in it. "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-
// if00-port0 (FTDI FT232R USB UART, serial A50285BI, ttyUSB0)",
// "/dev/ttyS0".
std::string SerialDeviceLabel(const SerialDevice& device, const std::string& shown);
std::string SerialDeviceLabel(const SerialDevice& device);
// What the label adds in parentheses: "FTDI FT232R USB UART, ttyUSB0";
// empty when there is nothing to add.
std::string SerialDeviceDetails(const SerialDevice& device, const std::string& shown);

// The detected device that `path` names: the same path or the same node;
// nullptr when none.
const SerialDevice* FindSerialDevice(const std::vector<SerialDevice>& devices, const std::string& path);

// The first start of the desktop program: when no port has a device
// stored, COM1 is given the first adapter detected (a by-id, ttyUSB or
// ttyACM device, never a built-in port), so that a laptop whose only port
// is a USB adapter downloads without a visit to the settings. Answers the
// device stored; nullptr when nothing was stored.
const SerialDevice* MapFirstAdapter(Profile& profile, const std::vector<SerialDevice>& detected);

}  // namespace kestrova
