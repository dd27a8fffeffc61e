// The Serial Devices dialog's model: the four paths from the settings,
// the choices, typed paths and their notes, and what OK stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comlink/SerialDeviceMapping.h"
#include "platform/MemoryProfile.h"
#include "support/FakeDeviceTree.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

// Checks the dialog's model against a throwaway device tree with one USB adapter and one built-in
// port, keeping settings in memory and recording messages instead of showing them. A mapping loads
// its four paths from the profile and detects devices under the tree's roots; SetPath then changes
// a path in the model alone, State and Note judge it, and Store checks the paths before it writes.
// WriteCount tells whether the settings were touched. Ports count from 0 in calls but from 1 in
// keys and COM names.
class SerialDeviceMappingTest : public ::testing::Test {
 protected:
  SerialDeviceMappingTest() {
    ftdi = tree.Adapter(0, "FTDI", "FT232R USB UART", "A50285BI");
    ttyS0 = tree.Node("ttyS0");
  }

  // The fallback is not a path used here, so a key that was not written shows up as "(none)".
  std::string Stored(int port) { return profile.GetProfileString("Settings", SerialDeviceKey(port), "(none)"); }

  // The tree is built in this folder, so dir must stay declared before it.
  test::TempDir dir;
  test::FakeDeviceTree tree{dir.path()};
  std::string ftdi;
  std::string ttyS0;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
};

TEST_F(SerialDeviceMappingTest, StartsFromTheStoredPathsAndOffersTheDetectedDevices) {
  // Key 2 belongs to port 1. The ports without a key fall back to /dev/ttyS and their number, so
  // port 3 gives /dev/ttyS3.
  profile.Seed("Settings", "Serial Device 2", ftdi);
  SerialDeviceMapping mapping(profile, tree.Roots());
  EXPECT_EQ(mapping.Path(0), "/dev/ttyS0");
  EXPECT_EQ(mapping.Path(1), ftdi);
  EXPECT_EQ(mapping.Path(3), "/dev/ttyS3");
  EXPECT_EQ(mapping.Choices(),
            (std::vector<std::string>{ftdi + " (FTDI FT232R USB UART, serial A50285BI, ttyUSB0)", ttyS0}));
}

TEST_F(SerialDeviceMappingTest, OkStoresAllFourPathsAsChosenOrTyped) {
  SerialDeviceMapping mapping(profile, tree.Roots());
  // Picked from the list: the choice's text stands for its device's path.
  mapping.SetPath(0, mapping.Choices().at(0));
  // Blanks and tabs around a typed path are dropped before it is stored.
  mapping.SetPath(2, "  " + ttyS0 + "\t");
  mapping.SetPath(3, dir.path() + "/dev/ttyUSB9");  // not plugged in now: kept
  ASSERT_TRUE(mapping.Store(prompts));
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(Stored(0), ftdi);
  EXPECT_EQ(Stored(1), "/dev/ttyS1");  // left as it was, stored all the same
  EXPECT_EQ(Stored(2), ttyS0);
  EXPECT_EQ(Stored(3), dir.path() + "/dev/ttyUSB9");
  EXPECT_EQ(profile.WriteCount(), 4);
}

TEST_F(SerialDeviceMappingTest, AnEmptyPathOrAFolderStoresNothingAndSaysWhichPort) {
  const struct {
    int port;
    std::string typed;
    std::string message;
  } cases[] = {
      {1, "   ", "Choose a device for COM2: its path may not be empty."},
      {3, dir.path() + "/dev", "COM4: " + dir.path() + "/dev is a folder, not a serial device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryProfile fresh;
    test::RecordingPrompts told;
    SerialDeviceMapping mapping(fresh, tree.Roots());
    // A good path goes in ahead of the bad one: the write count of 0 below shows that one bad port
    // holds back the others too.
    mapping.SetPath(0, ftdi);
    mapping.SetPath(c.port, c.typed);
    EXPECT_FALSE(mapping.Store(told));
    EXPECT_EQ(told.Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(fresh.WriteCount(), 0);
    ASSERT_EQ(told.shown.size(), 1u);
    EXPECT_EQ(told.shown[0].icon, PromptIcon::Stop);
  }
}

TEST_F(SerialDeviceMappingTest, EachRowSaysWhatItsPathIs) {
  SerialDeviceMapping mapping(profile, tree.Roots());
  const struct {
    std::string typed;
    SerialDeviceMapping::PathState state;
    std::string note;
  } cases[] = {
      {ftdi, SerialDeviceMapping::PathState::kPresent, "FTDI FT232R USB UART, serial A50285BI, ttyUSB0"},
      {dir.path() + "/dev/ttyUSB0", SerialDeviceMapping::PathState::kPresent, "FTDI FT232R USB UART, serial A50285BI"},
      {ttyS0, SerialDeviceMapping::PathState::kPresent, ""},
      {dir.path() + "/dev/ttyUSB4", SerialDeviceMapping::PathState::kMissing,
       "Not present now; kept for when the device is plugged in."},
      {"", SerialDeviceMapping::PathState::kEmpty, "Choose a device or type its path."},
      {dir.path(), SerialDeviceMapping::PathState::kFolder, "This is a folder, not a serial device."},
  };
  for (const auto& c : cases) {
    // One port serves all the rows, so state and note must follow the latest path. The adapter
    // typed by its node has no ttyUSB0 in its note, since the path says it already.
    mapping.SetPath(2, c.typed);
    EXPECT_EQ(mapping.State(2), c.state) << c.typed;
    EXPECT_EQ(mapping.Note(2), c.note) << c.typed;
  }
}

TEST_F(SerialDeviceMappingTest, DetectingAgainFindsAnAdapterPluggedInMeanwhileAndKeepsThePaths) {
  SerialDeviceMapping mapping(profile, tree.Roots());
  mapping.SetPath(1, "/dev/typed-by-hand");
  ASSERT_EQ(mapping.Detected().size(), 2u);
  const std::string second = tree.Adapter(1, "Prolific", "USB-Serial Controller", "P1");
  mapping.Detect();
  ASSERT_EQ(mapping.Detected().size(), 3u);
  // Links sort by name and come before built-in ports, so the new adapter lands between the two
  // known devices, at index 1.
  EXPECT_EQ(mapping.Detected()[1].path, second);
  EXPECT_EQ(mapping.Path(1), "/dev/typed-by-hand");
  EXPECT_EQ(profile.WriteCount(), 0);
}

TEST_F(SerialDeviceMappingTest, ThePortItemsTipNamesItsDevice) {
  const std::vector<SerialDevice> detected = DetectSerialDevices(tree.Roots());
  const struct {
    int port;
    std::string path;
    std::string tip;
  } cases[] = {
      {0, ftdi, "COM1: " + ftdi + " (FTDI FT232R USB UART, serial A50285BI, ttyUSB0)"},
      {1, ttyS0, "COM2: " + ttyS0},
      {2, dir.path() + "/dev/ttyUSB6", "COM3: " + dir.path() + "/dev/ttyUSB6 (not present)"},
      {3, dir.path(), "COM4: " + dir.path()},
  };
  // A folder exists, so its tip gets no "(not present)"; unlike Note, the tip does not call it a
  // folder.
  for (const auto& c : cases) EXPECT_EQ(SerialDeviceMapping::PortTip(c.port, c.path, detected), c.tip);
}

}  // namespace
}  // namespace kestrova
