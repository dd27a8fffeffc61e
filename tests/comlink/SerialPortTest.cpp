// The POSIX serial port and the link channel over real pseudo-terminal
// pairs, and the channel's time-outs on a virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <thread>

#include "comlink/LinkChannel.h"
#include "comlink/PosixSerialPort.h"
#include "comlink/SerialDevices.h"
#include "platform/MemoryProfile.h"
#include "support/PtyPair.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

class SerialPortTest : public ::testing::Test {
 protected:
  test::PtyPair pty;
};

TEST_F(SerialPortTest, BytesTravelBothWaysEightBitClean) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0) << port.SystemReason();
  LinkChannel channel(port);
  const auto all = Bytes(256);
  pty.Send(all);
  std::vector<std::uint8_t> got;
  for (int i = 0; i < 256; ++i) {
    const int c = channel.GetChar(1000);
    ASSERT_GE(c, 0) << "byte " << i;
    got.push_back(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(got, all);
  EXPECT_EQ(channel.Write(all), 256);
  EXPECT_EQ(pty.Receive(256), all);
}

// Idle is the wait between polls of every wait loop. Input that is
// already there - in the port's own buffer, or in the driver but not read
// since the last wait saw it - must not make it return at once: a caller
// that waits for time to pass (a pause, with the XON after a header still
// buffered) would spin on it for the whole wait.
TEST_F(SerialPortTest, IdleWaitsWhateverInputIsAlreadyThere) {
  struct Case {
    const char* label;
    bool takeOne;  // one byte read: the rest sits in the port's buffer
  };
  for (const Case c : {Case{"unread in the driver", false}, Case{"in the port's buffer", true}}) {
    SCOPED_TRACE(c.label);
    PosixSerialPort port(0, pty.SlavePath());
    ASSERT_EQ(port.LastError(), 0) << port.SystemReason();
    LinkChannel channel(port);
    pty.Send({0x11, 0x41, 0x42});
    ASSERT_TRUE(pty.WaitSlaveInput(port.Fd(), 3));
    if (c.takeOne) {
      ASSERT_EQ(channel.GetChar(1000), 0x11);
    }
    const MonotonicClock& clock = MonotonicClock::Instance();
    const std::uint64_t start = clock.NowMs();
    int waits = 0;
    while (clock.NowMs() - start < 50) {
      ASSERT_EQ(port.Idle(), 0);
      ++waits;
    }
    // Each wait gives up the processor for about a millisecond, so 50 ms
    // hold some fifty of them; a wait that returns at once makes it
    // hundreds of thousands.
    EXPECT_LE(waits, 100);
    // And the bytes are all still there to be read.
    EXPECT_EQ(channel.GetChar(0), c.takeOne ? 0x41 : 0x11);
  }
}

// A reader with a time-out waits once for what is left, not a
// millisecond at a time through a silence of seconds, and goes on at the
// first byte.
TEST_F(SerialPortTest, AWaitForInputLastsUntilTheTimeGivenOrTheFirstByte) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0) << port.SystemReason();
  LinkChannel channel(port);
  const MonotonicClock& clock = MonotonicClock::Instance();
  std::uint64_t start = clock.NowMs();
  EXPECT_EQ(port.WaitInput(200), 0);
  EXPECT_GE(clock.NowMs() - start, 190u);
  EXPECT_EQ(channel.GetChar(0), linkerr::kNoByte);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.Send({0x42});
  });
  start = clock.NowMs();
  EXPECT_EQ(channel.GetChar(5000), 0x42);
  later.join();
  EXPECT_LT(clock.NowMs() - start, 2500u);
}

TEST_F(SerialPortTest, ASecondPortObjectForAHeldPortIsRefused) {
  PosixSerialPort first(0, pty.SlavePath());
  ASSERT_EQ(first.LastError(), 0);
  {
    PosixSerialPort second(1, pty.SlavePath());
    EXPECT_EQ(second.LastError(), linkerr::kPortInUse);
  }
  // The first keeps its port, registered and open.
  pty.Send({0x41});
  LinkChannel channel(first);
  EXPECT_EQ(channel.GetChar(1000), 0x41);
  PosixSerialPort third(2, pty.SlavePath());
  EXPECT_EQ(third.LastError(), linkerr::kPortInUse);
}

TEST_F(SerialPortTest, APortHeldByAnotherProgramIsRefusedWithTheReason) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    PosixSerialPort holder(0, pty.SlavePath());
    const char ok = holder.LastError() == 0 ? 'y' : 'n';
    ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  PosixSerialPort port(0, pty.SlavePath());
  EXPECT_EQ(port.LastError(), linkerr::kGeneral);
  EXPECT_NE(port.SystemReason().find("in use by another program"), std::string::npos) << port.SystemReason();
  ::kill(child, SIGTERM);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(SerialPortTest, MissingDevicesAndPortNumbersOutsideTheRegisterAreNotAvailable) {
  PosixSerialPort missing(0, "/dev/kestrova-no-such-tty");
  EXPECT_EQ(missing.LastError(), linkerr::kPortNotAvailable);
  EXPECT_NE(missing.SystemReason().find("No such file"), std::string::npos) << missing.SystemReason();
  PosixSerialPort outside(kPortRegistrySize, "");
  EXPECT_EQ(outside.LastError(), linkerr::kPortNotAvailable);
  PosixSerialPort negative(-1, "");
  EXPECT_EQ(negative.LastError(), linkerr::kPortNotAvailable);
}

TEST(SerialPortPaths, WhatIsNoSerialDeviceIsRefusedWithWhatItIs) {
  test::TempDir dir;
  const std::string fifo = dir.File("line");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = dir.Write("plain", {1, 2, 3});
  const struct {
    std::string device;
    std::string reason;
  } cases[] = {
      // A FIFO is never opened: a program waiting at its other end would
      // wake, or our own requests would come back as answers.
      {fifo, fifo + " is a pipe, not a serial device"},
      {file, file + " is a regular file, not a serial device"},
      {dir.path(), dir.path() + " is a folder, not a serial device"},
      // A character device that is no terminal is opened, and then told.
      {"/dev/null", "/dev/null is not a serial device (Inappropriate ioctl for device)"},
  };
  for (const auto& c : cases) {
    PosixSerialPort port(0, c.device);
    EXPECT_EQ(port.LastError(), linkerr::kGeneral) << c.device;
    EXPECT_EQ(port.SystemReason(), c.reason);
    EXPECT_LT(port.Fd(), 0) << c.device;
  }
  EXPECT_EQ(test::ReadFileBytes(file), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(SerialPortTest, AWriteTakesOnlyWhatFitsTheTransmitQueue) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0);
  EXPECT_EQ(port.Write(Bytes(3000)), 2048);
  EXPECT_EQ(port.LastError(), linkerr::kShortWrite);
  EXPECT_EQ(pty.Receive(2048), Bytes(2048));
}

TEST_F(SerialPortTest, WaitsForRoomAndForInputSleepOnTheDevice) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0);
  // Fill the driver until it takes no more. The kernel moves what a
  // pseudo-terminal holds on to the other end's buffer in its own time, so
  // room may open once more after a short write: fill again then, until
  // both are full.
  std::size_t written = 0;
  const auto fill = [&] {
    for (;;) {
      const int n = port.Write(Bytes(2048));
      written += static_cast<std::size_t>(n);
      if (n < 2048) break;
    }
  };
  // Nothing reads the other end: the wait for room lasts its time, it
  // does not answer at once.
  int result = SerialLink::kWaitOutput;
  auto waited = std::chrono::steady_clock::duration{};
  for (int round = 0; round < 20 && result != 0; ++round) {
    fill();
    const auto start = std::chrono::steady_clock::now();
    result = port.WaitForLine(SerialLink::kWaitOutput, 150);
    waited = std::chrono::steady_clock::now() - start;
  }
  EXPECT_EQ(result, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  // Once the other end has read, there is room again.
  EXPECT_EQ(pty.Receive(written).size(), written);
  EXPECT_EQ(port.WaitForLine(SerialLink::kWaitOutput, 2000), SerialLink::kWaitOutput);
  EXPECT_EQ(port.Write(Bytes(100)), 100);

  // Input: nothing yet, then a byte that ends the wait.
  EXPECT_EQ(port.WaitForLine(SerialLink::kWaitInput, 50), 0);
  pty.Send({0x41});
  EXPECT_EQ(port.WaitForLine(SerialLink::kWaitInput, 2000), SerialLink::kWaitInput);
  EXPECT_EQ(port.GetByte(), 0x41);
}

TEST_F(SerialPortTest, PurgeDiscardsAtMostCountBytes) {
  struct Case {
    std::size_t waiting;
    int count;
    int result;
    int left;
  };
  const std::vector<Case> cases = {{10, 3, linkerr::kGeneral, 7}, {2, 3, 0, 0}, {3, 3, linkerr::kGeneral, 0}};
  for (const Case& c : cases) {
    PosixSerialPort port(0, pty.SlavePath());
    ASSERT_EQ(port.LastError(), 0);
    pty.Send(Bytes(c.waiting));
    ASSERT_TRUE(pty.WaitSlaveInput(port.Fd(), static_cast<int>(c.waiting)));
    EXPECT_EQ(port.Purge(0, c.count), c.result) << c.waiting;
    EXPECT_EQ(port.GetStatus(1).rxCount, c.left) << c.waiting;
    port.Purge(0, 0);
  }
}

TEST_F(SerialPortTest, LineParametersAreCheckedAndKept) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0);
  EXPECT_EQ(port.SetLineParameters(9600, 'X', 8, 1), linkerr::kBadParity);
  EXPECT_EQ(port.SetLineParameters(9600, 'N', 9, 1), linkerr::kBadDataBits);
  EXPECT_EQ(port.SetLineParameters(9600, 'N', 8, 3), linkerr::kBadStopBits);
  EXPECT_EQ(port.SetLineParameters(12345, 'N', 8, 1), linkerr::kBadBaud);
  ASSERT_EQ(port.SetLineParameters(4800, 'E', 7, 2), 0);
  int baud = 0, data = 0, stop = 0;
  char parity = 0;
  port.GetLineParameters(baud, parity, data, stop);
  EXPECT_EQ(baud, 4800);
  EXPECT_EQ(parity, 'E');
  EXPECT_EQ(data, 7);
  EXPECT_EQ(stop, 2);
  // Two stop bits with five data bits are one and a half: read back as 1.
  ASSERT_EQ(port.SetLineParameters(9600, 'N', 5, 2), 0);
  port.GetLineParameters(baud, parity, data, stop);
  EXPECT_EQ(data, 5);
  EXPECT_EQ(stop, 1);
}

TEST_F(SerialPortTest, LineQueriesOnAPseudoTerminal) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0);
  EXPECT_EQ(port.Line(kLine17, -1), 0);
  EXPECT_EQ(port.Line(2, -1), 2);
  EXPECT_EQ(port.Line(kLineDtr, -1), 1);  // raised at construction
  EXPECT_EQ(port.Line(kLineRts, -1), 1);
  EXPECT_EQ(port.Line(kLineDtr, 0), 0);  // recorded, though a pty has no such line
  EXPECT_EQ(port.Line(kLineCd, -1), 0);  // no modem lines: as for a missing line
  std::array<std::uint8_t, 4> snapshot{};
  EXPECT_EQ(port.GetLineSnapshot(snapshot), 0);
  EXPECT_EQ(port.Line(kLineOverrun, -1), 0);
  // Byte 0 holds DTR (dropped above, 0) and RTS (1) in its two lowest fields.
  EXPECT_EQ(snapshot[0] & 0x0F, 0x04);
}

TEST_F(SerialPortTest, TheChannelRunsTheLineAt9600And8N1AndPutsTheOldSettingsBack) {
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0);
  int baud = 0, data = 0, stop = 0;
  char parity = 0;
  {
    LinkChannel channel(port);
    ASSERT_NE(channel.Settings(), nullptr);
    ASSERT_NE(channel.Monitor(), nullptr);
    port.GetLineParameters(baud, parity, data, stop);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(parity, 'N');
    EXPECT_EQ(data, 8);
    EXPECT_EQ(stop, 1);
  }
  port.GetLineParameters(baud, parity, data, stop);
  EXPECT_EQ(baud, 19200);  // what the port was set to when the channel came
}

TEST_F(SerialPortTest, TheChannelOnAFailedPortBuildsNothingAndReportsOnce) {
  PosixSerialPort missing(0, "/dev/kestrova-no-such-tty");
  LinkChannel channel(missing);
  EXPECT_EQ(channel.Settings(), nullptr);
  EXPECT_EQ(channel.Monitor(), nullptr);
  std::uint16_t bits = 0xFFFF;
  EXPECT_EQ(channel.CheckLine(bits), linkerr::kPortNotAvailable);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(channel.CheckLine(bits), 0);
}

// A port that answers from a script and a clock that only moves when the
// channel idles: the time-outs run in microseconds.
class ScriptedPort final : public SerialLink {
 public:
  explicit ScriptedPort(std::uint64_t& now) : now_(now) {}
  int Idle() override {
    ++idles;
    ++now_;
    return idleResult;
  }
  int GetByte() override {
    if (input.empty() || now_ < input.front().first) return linkerr::kNoByte;
    const int c = input.front().second;
    input.pop_front();
    return c;
  }
  int PutByte(std::uint8_t) override { return 0; }
  std::deque<std::pair<std::uint64_t, int>> input;  // (due time, byte)
  int idles = 0;
  int idleResult = 0;

 private:
  std::uint64_t& now_;
};

class VirtualClock final : public TickClock {
 public:
  explicit VirtualClock(std::uint64_t& now) : now_(now) {}
  std::uint64_t NowMs() const override { return now_; }

 private:
  std::uint64_t& now_;
};

TEST(LinkChannelTime, GetCharWaitsItsTimeOutAndNoLonger) {
  std::uint64_t now = 0;
  ScriptedPort port(now);
  port.SetLastError(linkerr::kGeneral);  // build no settings or monitor: this port has none
  VirtualClock clock(now);
  LinkChannel channel(port, clock);
  EXPECT_EQ(channel.GetChar(0), linkerr::kNoByte);
  EXPECT_EQ(port.idles, 0);  // a single attempt
  EXPECT_EQ(channel.GetChar(500), linkerr::kNoByte);
  EXPECT_EQ(now, 500u);
  port.input.push_back({now + 120, 0x55});
  EXPECT_EQ(channel.GetChar(500), 0x55);
  EXPECT_EQ(now, 620u);
  port.idleResult = -950;
  EXPECT_EQ(channel.GetChar(500), -950);  // a failing Idle ends the wait at once
}

TEST(LinkChannelTime, PacingWaitsAfterEachByte) {
  std::uint64_t now = 0;
  ScriptedPort port(now);
  port.SetLastError(linkerr::kGeneral);
  VirtualClock clock(now);
  LinkChannel channel(port, clock);
  channel.pacingDelayMs = 15;
  EXPECT_EQ(channel.PutChar(0x41), 0);
  EXPECT_EQ(now, 15u);
}

TEST(SerialDevicesTest, PortNumbersNameTheDevicesKeptInTheSettings) {
  MemoryProfile profile;
  EXPECT_EQ(SerialDevicePath(profile, 0), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(profile, 3), "/dev/ttyS3");
  StoreSerialDevicePath(profile, 1, "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_EQ(profile.GetProfileString("Settings", "Serial Device 2", ""),
            "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_EQ(SerialDevicePath(profile, 1), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
}

class Incomplete final : public SerialLink {};

TEST(SerialLinkDeathTest, AnUnimplementedOperationSaysSoAndEndsTheProgram) {
  EXPECT_EXIT(
      {
        Incomplete port;
        port.GetByte();
      },
      ::testing::ExitedWithCode(1),
      "Library Error: Pure Virtual function called @COMLINK,19 / Unable to continue execution");
}

}  // namespace
}  // namespace kestrova
