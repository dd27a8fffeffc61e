// Serial device detection over a made-up /dev and /sys, the first start's
// mapping of COM1, and the permission hint of a device that refused to
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comlink/DeviceAccess.h"
#include "comlink/SerialDevices.h"
#include "platform/MemoryProfile.h"
#include "support/FakeDeviceTree.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

// Builds fake /dev and /sys trees in a temporary folder, compares what detection makes of them,
// then tries the functions that use its results. DetectSerialDevices turns the two roots into an
// ordered list of SerialDevice records; FindSerialDevice looks up a path in such a list,
// SerialDeviceLabel words one record for display, and MapFirstAdapter stores one for COM1. The
// list's order matters, since the first adapter in it wins. Settings live in an in-memory profile,
// and AccessHint gets plain mode bits, so these tests need no real adapter or permissions.
class SerialDetectionTest : public ::testing::Test {
 protected:
  std::string Dev(const std::string& name) const { return dir.path() + "/dev/" + name; }

  test::TempDir dir;
  test::FakeDeviceTree tree{dir.path()};
};

// One machine with every kind of device at once, as a field laptop with
// two adapters plugged in and a docking station's ports might show them.
TEST_F(SerialDetectionTest, ListsAdaptersByIdFirstThenBareAdaptersThenBuiltInPortsEachOnce) {
  // Two adapters with by-id links (udev's relative targets), one link left
  // behind by an adapter that has gone.
  tree.Adapter(0, "FTDI", "FT232R USB UART", "A50285BI");
  tree.Node("ttyACM0");
  // The tty belongs to the USB interface 1-3:1.0, while maker, product and serial sit one folder
  // up, on the device 1-3. Detection has to climb to find them.
  tree.TtyDevice("ttyACM0", "devices/pci0000:00/usb1/1-3/1-3:1.0");
  tree.Attribute("devices/pci0000:00/usb1/1-3", "manufacturer", "Arduino (www.arduino.cc)\n");
  tree.Attribute("devices/pci0000:00/usb1/1-3", "product", "Arduino Uno\n");
  tree.Attribute("devices/pci0000:00/usb1/1-3", "serial", "7563\n");
  // The target is relative to /dev/serial/by-id, so two steps up reach /dev. The record keeps the
  // link as its path and the resolved ttyACM0 as its node.
  tree.ById("usb-Arduino__www.arduino.cc__0043_7563-if00", "../../ttyACM0");
  // No node ttyUSB7 is made, so this link leads nowhere and must not be listed.
  tree.ById("usb-Gone_Adapter_X1-if00-port0", "../../ttyUSB7");
  // Adapters without a link: one with only its numbers, one whose strings
  // carry control characters and repeat the maker, one without sysfs, one
  // that names only its interface.
  tree.Node("ttyUSB1");
  // This tty hangs one level deeper than ttyACM0, so the climb to 1-5 takes two steps. With no
  // maker or product to read, the two ids become "USB device 067b:2303".
  tree.TtyDevice("ttyUSB1", "devices/pci0000:00/usb1/1-5/1-5:1.0/ttyUSB1");
  tree.Attribute("devices/pci0000:00/usb1/1-5", "idVendor", "067b\n");
  tree.Attribute("devices/pci0000:00/usb1/1-5", "idProduct", "2303\n");
  tree.Node("ttyUSB2");
  tree.TtyDevice("ttyUSB2", "devices/pci0000:00/usb1/1-6/1-6:1.0/ttyUSB2");
  tree.Attribute("devices/pci0000:00/usb1/1-6", "manufacturer", "Silicon Labs\n");
  // The product already starts with the maker, so the maker is not put in front again. The tab and
  // the double line break each become one space, and the last line break goes.
  tree.Attribute("devices/pci0000:00/usb1/1-6", "product", "Silicon Labs CP210x\tUSB to UART\n\nBridge\n");
  // Numbers sort by value: as plain text, ttyUSB10 would come before ttyUSB2.
  tree.Node("ttyUSB10");
  tree.Node("ttyACM1");
  tree.TtyDevice("ttyACM1", "devices/pci0000:00/usb1/1-7/1-7:1.2");
  // A vendor id without a product id does not give the id form, so the description falls back to
  // the string of the interface 1-7:1.2 itself.
  tree.Attribute("devices/pci0000:00/usb1/1-7", "idVendor", "2341\n");
  tree.Attribute("devices/pci0000:00/usb1/1-7/1-7:1.2", "interface", "CDC Abstract Control Model\n");
  // Built-in ports: only ttyS0 to ttyS3, those that exist.
  for (const char* name : {"ttyS0", "ttyS1", "ttyS3", "ttyS4"}) tree.Node(name);
  // A built-in port can have a sysfs entry too, but there are no USB strings above it, so its
  // description stays empty.
  tree.TtyDevice("ttyS0", "devices/pnp0/00:01");
  // Names that only look like devices.
  tree.Node("ttyUSB");
  // Only digits may follow the prefix, right to the end of the name.
  tree.Node("ttyUSB0.lock");
  tree.Node("ttyACMx");

  const std::string byId = dir.path() + "/dev/serial/by-id/";
  struct Expected {
    std::string path, byIdName, kernelName, node, description;
    bool builtIn;
  };
  // Links stand in name order, not in the order they were made, which puts ttyACM0 before ttyUSB0.
  // Among the bare adapters ttyUSB comes before ttyACM.
  const std::vector<Expected> expected = {
      {byId + "usb-Arduino__www.arduino.cc__0043_7563-if00", "usb-Arduino__www.arduino.cc__0043_7563-if00", "ttyACM0",
       Dev("ttyACM0"), "Arduino (www.arduino.cc) Arduino Uno, serial 7563", false},
      {byId + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0",
       Dev("ttyUSB0"), "FTDI FT232R USB UART, serial A50285BI", false},
      {Dev("ttyUSB1"), "", "ttyUSB1", Dev("ttyUSB1"), "USB device 067b:2303", false},
      {Dev("ttyUSB2"), "", "ttyUSB2", Dev("ttyUSB2"), "Silicon Labs CP210x USB to UART Bridge", false},
      {Dev("ttyUSB10"), "", "ttyUSB10", Dev("ttyUSB10"), "", false},
      {Dev("ttyACM1"), "", "ttyACM1", Dev("ttyACM1"), "CDC Abstract Control Model", false},
      {Dev("ttyS0"), "", "ttyS0", Dev("ttyS0"), "", true},
      {Dev("ttyS1"), "", "ttyS1", Dev("ttyS1"), "", true},
      {Dev("ttyS3"), "", "ttyS3", Dev("ttyS3"), "", true},
  };
  const std::vector<SerialDevice> found = DetectSerialDevices(tree.Roots());
  // A wrong count must stop the test here, because the loop indexes found up to the size of
  // expected.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(found[i].path, expected[i].path);
    EXPECT_EQ(found[i].byIdName, expected[i].byIdName);
    EXPECT_EQ(found[i].kernelName, expected[i].kernelName);
    EXPECT_EQ(found[i].node, expected[i].node);
    EXPECT_EQ(found[i].description, expected[i].description);
    EXPECT_EQ(found[i].builtIn, expected[i].builtIn);
  }
}

TEST_F(SerialDetectionTest, NothingPresentOrNoFoldersAtAllGiveNoDevices) {
  EXPECT_TRUE(DetectSerialDevices(tree.Roots()).empty());
  // Missing folders mean no devices, not an error: the call returns an empty list.
  EXPECT_TRUE(DetectSerialDevices({dir.path() + "/none/dev", dir.path() + "/none/sys"}).empty());
}

TEST_F(SerialDetectionTest, AdapterStringsAreReadWithinBounds) {
  // The strings are the adapter's own: a device may send anything.
  tree.Node("ttyUSB0");
  tree.TtyDevice("ttyUSB0", "devices/usb1/1-1/1-1:1.0/ttyUSB0");
  // Of the 5000 characters 256 are kept. With no maker or serial to add, the description is that
  // piece alone.
  tree.Attribute("devices/usb1/1-1", "product", std::string(5000, 'x') + "\n");
  const std::vector<SerialDevice> found = DetectSerialDevices(tree.Roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].description, std::string(256, 'x'));
}

TEST_F(SerialDetectionTest, TwoLinksToOneNodeAreOneDeviceUnderTheFirstName) {
  tree.Node("ttyUSB0");
  tree.ById("usb-B_Second-if00-port0", "../../ttyUSB0");
  // The link made later has the earlier name and an absolute target. Both links resolve to
  // ttyUSB0, so name order picks this one, and the node is not listed again as a bare adapter.
  tree.ById("usb-A_First-if00-port0", tree.Roots().dev + "/ttyUSB0");
  const std::vector<SerialDevice> found = DetectSerialDevices(tree.Roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].byIdName, "usb-A_First-if00-port0");
}

TEST_F(SerialDetectionTest, ALinkToAPseudoTerminalIsAnAdapterNamedByItsPtsName) {
  // How the desktop tests stand a pty in for a USB adapter.
  test::PtyPair pty;
  // The target lies outside the fake tree and must exist while detection runs, so pty has to
  // outlive the call. For a slave path /dev/pts/3 the kernel name is pts/3.
  const std::string link = tree.ById("usb-Stand_In-if00-port0", pty.SlavePath());
  const std::vector<SerialDevice> found = DetectSerialDevices(tree.Roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, link);
  EXPECT_EQ(found[0].node, pty.SlavePath());
  EXPECT_EQ("/dev/" + found[0].kernelName, pty.SlavePath());
  EXPECT_EQ(found[0].description, "");
  EXPECT_FALSE(found[0].builtIn);
  EXPECT_EQ(SerialDeviceLabel(found[0]), link + " (" + found[0].kernelName + ")");
}

TEST(SerialDeviceLabel, NamesThePathThenWhatTheSystemSaysOfIt) {
  // The fields in order: path, by-id name, kernel name, node, description, built-in.
  const SerialDevice ftdi{"/dev/serial/by-id/usb-FTDI_X-if00-port0",
                          "usb-FTDI_X-if00-port0",
                          "ttyUSB0",
                          "/dev/ttyUSB0",
                          "FTDI FT232R USB UART",
                          false};
  // With no description, and the kernel name already in the path, nothing is left to add, so the
  // label has no brackets either.
  const SerialDevice bare{"/dev/ttyUSB3", "", "ttyUSB3", "/dev/ttyUSB3", "", false};
  const SerialDevice builtIn{"/dev/ttyS0", "", "ttyS0", "/dev/ttyS0", "", true};
  const struct {
    const SerialDevice& device;
    std::string shown;
    std::string label;
  } cases[] = {
      {ftdi, ftdi.path, "/dev/serial/by-id/usb-FTDI_X-if00-port0 (FTDI FT232R USB UART, ttyUSB0)"},
      // Typed as its node: the kernel name is in the path already.
      {ftdi, "/dev/ttyUSB0", "/dev/ttyUSB0 (FTDI FT232R USB UART)"},
      {bare, bare.path, "/dev/ttyUSB3"},
      {builtIn, builtIn.path, "/dev/ttyS0"},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialDeviceLabel(c.device, c.shown), c.label) << c.shown;
  // Without a second argument the label shows the device's own path, as in the first row.
  EXPECT_EQ(SerialDeviceLabel(ftdi), cases[0].label);
}

TEST_F(SerialDetectionTest, APathFindsItsDeviceByLinkByNodeOrThroughAnotherLink) {
  const std::string link = tree.Adapter(0, "FTDI", "FT232R USB UART", "A1");
  const std::string other = tree.ById("usb-other-name", "../../ttyUSB0");
  const std::vector<SerialDevice> found = DetectSerialDevices(tree.Roots());
  ASSERT_EQ(found.size(), 1u);
  // Comparing addresses shows that the result points into found, so it is valid only while that
  // vector stays unchanged. The other link's name is not in the record; it matches through the
  // node it leads to.
  for (const std::string& path : {link, Dev("ttyUSB0"), other}) EXPECT_EQ(FindSerialDevice(found, path), &found[0]);
  EXPECT_EQ(FindSerialDevice(found, Dev("ttyUSB1")), nullptr);
  EXPECT_EQ(FindSerialDevice(found, ""), nullptr);
}

// ------------------------------------------------------------ settings

TEST(SerialDevicePaths, AnEmptyStoredPathIsTheDefaultAndCountsAsNoMapping) {
  MemoryProfile profile;
  EXPECT_FALSE(HasSerialDeviceMapping(profile));
  profile.Seed("Settings", "Serial Device 3", "");
  EXPECT_EQ(SerialDevicePath(profile, 2), "/dev/ttyS2");
  EXPECT_FALSE(HasSerialDeviceMapping(profile));
  profile.Seed("Settings", "Serial Device 4", "/dev/ttyUSB0");
  // One port with a path is enough, even while port 2 still holds an empty value.
  EXPECT_TRUE(HasSerialDeviceMapping(profile));
  EXPECT_EQ(SerialDeviceKey(3), "Serial Device 4");
}

TEST(FirstStartMapping, COM1GetsTheFirstAdapterOnlyWhenNoPortHasADevice) {
  const SerialDevice ttyS0{"/dev/ttyS0", "", "ttyS0", "/dev/ttyS0", "", true};
  const SerialDevice usb{
      "/dev/serial/by-id/usb-A-if00-port0", "usb-A-if00-port0", "ttyUSB0", "/dev/ttyUSB0", "A", false};
  const SerialDevice acm{"/dev/ttyACM0", "", "ttyACM0", "/dev/ttyACM0", "", false};
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    std::vector<SerialDevice> detected;
    std::string com1;  // "Serial Device 1" afterwards; empty: not written
  } cases[] = {
      {"first adapter", {}, {usb, acm, ttyS0}, usb.path},
      {"built-in ports are passed over", {}, {ttyS0, acm}, acm.path},
      {"only built-in ports", {}, {ttyS0}, ""},
      {"nothing detected", {}, {}, ""},
      {"a port mapped already", {{"Serial Device 3", "/dev/ttyS2"}}, {usb}, ""},
      {"an empty value is no mapping", {{"Serial Device 2", ""}}, {usb}, usb.path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryProfile profile;
    for (const auto& [key, value] : c.stored) profile.Seed("Settings", key, value);
    // A stored path counts even when it equals the port's default, as /dev/ttyS2 does under key 3,
    // and COM1 is then left alone.
    const SerialDevice* mapped = MapFirstAdapter(profile, c.detected);
    // With an empty fallback, an unwritten key and an empty one read the same; the write count
    // below tells them apart.
    EXPECT_EQ(profile.GetProfileString("Settings", "Serial Device 1", ""), c.com1);
    EXPECT_EQ(profile.WriteCount(), c.com1.empty() ? 0 : 1);
    EXPECT_EQ(mapped == nullptr, c.com1.empty());
    // The check above does not stop the test when it fails, so the pointer needs its own guard.
    if (mapped != nullptr) {
      EXPECT_EQ(mapped->path, c.com1);
    }
  }
}

// ------------------------------------------------------ permission hint

TEST(DeviceAccessHint, NamesTheGroupOnlyWhenItsMembersMayReadAndWrite) {
  const struct {
    // May include the file type: 020660 is a character device with permissions 0660. The hint
    // prints the permission bits alone, so 020600 reads "mode 0600".
    unsigned mode;
    const char* owner;
    const char* group;
    std::string hint;
  } cases[] = {
      {020660, "root", "dialout", "the group 'dialout' gives access to /dev/ttyUSB0"},
      {0660, "root", "uucp", "the group 'uucp' gives access to /dev/ttyUSB0"},
      {0666, "root", "dialout", "the group 'dialout' gives access to /dev/ttyUSB0"},
      {020600, "root", "root", "only the user 'root' may use /dev/ttyUSB0: mode 0600"},
      {0000, "root", "root", "no group may read and write /dev/ttyUSB0: mode 0000"},
      {020640, "root", "dialout", "no group may read and write /dev/ttyUSB0: mode 0640"},
      {0620, "root", "tty", "no group may read and write /dev/ttyUSB0: mode 0620"},
      {0606, "root", "dialout", "no group may read and write /dev/ttyUSB0: mode 0606"},
      {0444, "root", "dialout", "no group may read and write /dev/ttyUSB0: mode 0444"},
      // A group the system cannot name comes as its number.
      {0660, "root", "20", "the group '20' gives access to /dev/ttyUSB0"},
  };
  // The group is named when both its bits are set: 0660 & 0060 gives 0060, while 0640 leaves 0040
  // and 0620 leaves 0020. The owner is named for 0600, where nobody else has access, but not for
  // 0606, which others may use, nor for 0000, where the owner has no access either.
  for (const auto& c : cases) {
    EXPECT_EQ(AccessHint("/dev/ttyUSB0", c.mode, c.owner, c.group), c.hint) << std::oct << c.mode;
  }
}

}  // namespace
}  // namespace kestrova
