// kestrova-cli devices over a made-up /dev and /sys: one tab-separated
// line a device, and what it says when there is none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "support/FakeDeviceTree.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

class DevicesCommandTest : public ::testing::Test {
 protected:
  test::CliRun Run(const std::vector<std::string>& args) { return test::RunCliInProcess(args, profile, tree.Roots()); }

  test::TempDir dir;
  test::FakeDeviceTree tree{dir.path()};
  MemoryProfile profile;
};

TEST_F(DevicesCommandTest, PrintsPathDescriptionAndKernelNameOfEachDeviceAdaptersFirst) {
  const std::string ftdi = tree.Adapter(0, "FTDI", "FT232R USB UART", "A50285BI");
  const std::string acm = tree.Node("ttyACM0");
  const std::string ttyS1 = tree.Node("ttyS1");
  const test::CliRun run = Run({"devices"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.out, ftdi + "\tFTDI FT232R USB UART, serial A50285BI\tttyUSB0\n" + acm + "\t\tttyACM0\n" + ttyS1 +
                         "\t\tttyS1\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(profile.WriteCount(), 0);  // listing maps nothing
}

TEST_F(DevicesCommandTest, AStrangeAdapterStringCannotBreakTheLines) {
  tree.Node("ttyUSB3");
  tree.TtyDevice("ttyUSB3", "devices/usb1/1-4/1-4:1.0/ttyUSB3");
  tree.Attribute("devices/usb1/1-4", "product", "Evil\tAdapter\nsecond line\r\n");
  const test::CliRun run = Run({"devices"});
  EXPECT_EQ(run.out, tree.Roots().dev + "/ttyUSB3\tEvil Adapter second line\tttyUSB3\n");
}

TEST_F(DevicesCommandTest, NoDeviceFoundPrintsNothingAndSaysSoOnStderr) {
  const test::CliRun run = Run({"devices"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kestrova-cli: no serial devices found\n");
}

TEST_F(DevicesCommandTest, TakesNoArgumentsAndIsInTheUsage) {
  const struct {
    std::vector<std::string> args;
    std::string errStart;
  } cases[] = {
      {{"devices", "/dev"}, "kestrova-cli: devices takes no arguments\n"},
      {{"devices", "--device", "/dev/ttyUSB0"}, "kestrova-cli: unknown option '--device' for devices\n"},
  };
  for (const auto& c : cases) {
    const test::CliRun run = Run(c.args);
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
    EXPECT_EQ(run.out, "");
  }
  const test::CliRun help = Run({"--help"});
  EXPECT_NE(help.out.find("  kestrova-cli devices\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
