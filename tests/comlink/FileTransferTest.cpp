// The file transfer base: abort and carrier checks, the clean-up with its
// cancel sequence, the timed writes and their messages, and StripPath.
#include <gtest/gtest.h>

#include <ctime>
#include <deque>

#include "comlink/FileTransfer.h"
#include "comlink/PosixSerialPort.h"
#include "support/PtyPair.h"

namespace kestrova {
namespace {

// Opens the protected services for the tests.
class TestTransfer final : public XferProtocol {
 public:
  using FileTransfer::CheckAbort;
  using FileTransfer::Pause;
  using FileTransfer::WriteBuffer;
  using FileTransfer::WriteChar;
  using XferProtocol::XferProtocol;
  void GiveBuffer() { dataBuffer_.resize(kDataBufferSize); }
};

class RecordingStatus final : public TransferStatus {
 public:
  void Message(const std::string& text) override { messages.push_back(text); }
  int AbortRequested() override { return abort; }
  std::vector<std::string> messages;
  int abort = 0;
};

// A clock that moves on by `step` milliseconds each time it is read, so
// that waits of seconds pass in a few hundred polls.
class SteppingClock final : public TickClock {
 public:
  explicit SteppingClock(std::uint64_t step) : step_(step) {}
  std::uint64_t NowMs() const override { return now_ += step_; }

 private:
  std::uint64_t step_;
  mutable std::uint64_t now_ = 0;
};

std::vector<std::uint8_t> CancelSequence() {
  std::vector<std::uint8_t> bytes(10, 0x18);
  bytes.insert(bytes.end(), 10, 0x08);
  return bytes;
}

class TransferOverPty : public ::testing::Test {
 protected:
  test::PtyPair pty;
  PosixSerialPort port{0, pty.SlavePath()};
  SteppingClock clock{10};
  LinkChannel channel{port, clock};
  RecordingStatus status;
  TestTransfer transfer{channel, &status};
};

// The pause after a header is taken while the header's XON is still
// waiting in the port: it must sleep, not spin on the clock.
TEST(TransferPause, APauseSleepsWhileBytesWait) {
  test::PtyPair pty;
  PosixSerialPort port(0, pty.SlavePath());
  ASSERT_EQ(port.LastError(), 0) << port.SystemReason();
  LinkChannel channel(port);
  TestTransfer transfer(channel, nullptr);
  pty.Send({0x41, 0x11});
  ASSERT_EQ(channel.GetChar(1000), 0x41);  // the XON stays buffered
  const auto cpu = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  };
  const std::uint64_t wallBefore = MonotonicClock::Instance().NowMs();
  const std::uint64_t cpuBefore = cpu();
  EXPECT_EQ(transfer.Pause(300), 0);
  const std::uint64_t cpuUsed = cpu() - cpuBefore;
  EXPECT_GE(MonotonicClock::Instance().NowMs() - wallBefore, 300u);
  // A spinning pause uses the processor for all of its 300 ms.
  EXPECT_LT(cpuUsed, 100u);
  EXPECT_EQ(channel.GetChar(0), 0x11);
}

TEST_F(TransferOverPty, AnAbortAskedForEndsWithItsCodeAndTheCancelSequence) {
  transfer.GiveBuffer();
  status.protocolKind = kProtocolZmodem;
  status.abort = -1;
  EXPECT_EQ(transfer.CheckAbort(), 1);
  EXPECT_EQ(status.error, -1);
  EXPECT_EQ(pty.Receive(20), CancelSequence());
  EXPECT_EQ(status.messages.front(), "Transfer aborted...");
  // Once failing, the check lets the caller fail on its own.
  EXPECT_EQ(transfer.CheckAbort(), 0);
}

TEST_F(TransferOverPty, TheOtherSidesCancelIsNotAnsweredWithOurs) {
  transfer.GiveBuffer();
  status.protocolKind = kProtocolZmodem;
  status.abort = xfer::kCancelled;
  EXPECT_EQ(transfer.CheckAbort(), 1);
  EXPECT_EQ(status.error, xfer::kCancelled);
  EXPECT_TRUE(pty.Receive(1, 200).empty());
}

TEST_F(TransferOverPty, ALostCarrierEndsTheTransferWhenChecked) {
  EXPECT_EQ(transfer.CheckAbort(), 0);  // the carrier check is off
  transfer.SetCarrierCheck(1);
  // A pseudo-terminal has no carrier line: CD reads low.
  EXPECT_EQ(transfer.CheckAbort(), 1);
  EXPECT_EQ(status.error, xfer::kCarrierLost);
}

TEST_F(TransferOverPty, TheCleanUpDrainsWhatTheOtherSideStillSends) {
  pty.Send({1, 2, 3, 4, 5});
  ASSERT_TRUE(pty.WaitSlaveInput(port.Fd(), 5));
  status.abort = -1;
  transfer.CheckAbort();
  EXPECT_EQ(channel.RxCount(), 0);
}

TEST(TransferPaths, StripPathKeepsOnlyTheFileName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\DL\\R1.DAT", "R1.DAT"},
      {"A:R1.DAT", "R1.DAT"},
      {"dir/R1.DAT", "R1.DAT"},
      {"../../etc/passwd", "passwd"},
      {"C:/x\\..\\y.inx", "y.inx"},
      {"R1.DAT", "R1.DAT"},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(FileTransfer::StripPath(name), expected) << name;
}

// A port whose transmit side never drains.
class StuckPort final : public SerialLink {
 public:
  StuckPort() { SetLastError(linkerr::kGeneral); }  // no settings to build on this port
  int Idle() override { return 0; }
  int Write(std::span<const std::uint8_t>) override { return 0; }
  int PutByte(std::uint8_t) override { return linkerr::kShortWrite; }
  int GetByte() override { return linkerr::kNoByte; }
  LinkStatus GetStatus(int) override { return {}; }
};

class StuckLine : public ::testing::Test {
 protected:
  StuckPort port;
  SteppingClock clock{1};
  LinkChannel channel{port, clock};
  RecordingStatus status;
  TestTransfer transfer{channel, &status};
};

TEST_F(StuckLine, WriteBufferGivesUpAfterSixtySecondsCountingDown) {
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(transfer.WriteBuffer(bytes), xfer::kWriteBufferTimeout);
  EXPECT_EQ(status.error, xfer::kWriteBufferTimeout);
  std::vector<std::string> expected;
  for (int left = 55; left >= 0; left -= 5) expected.push_back(std::to_string(left) + " sec to complete WriteBuffer");
  expected.push_back("Timeout error sending buffer");
  EXPECT_EQ(status.messages, expected);
}

// A port that takes at most `chunk` bytes a call, and a call after a
// short one only once it has been waited for.
class NarrowPort final : public SerialLink {
 public:
  explicit NarrowPort(std::size_t chunk) : chunk_(chunk) { SetLastError(linkerr::kGeneral); }
  int Idle() override { return 0; }
  int Write(std::span<const std::uint8_t> bytes) override {
    if (!room_) return 0;
    const std::size_t n = std::min(chunk_, bytes.size());
    writes.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(n));
    room_ = n == bytes.size();
    return static_cast<int>(n);
  }
  int WaitForLine(int events, int) override {
    ++waits;
    room_ = true;
    return events & kWaitOutput;
  }
  int PutByte(std::uint8_t) override {
    ++putBytes;
    return linkerr::kShortWrite;
  }
  int GetByte() override { return linkerr::kNoByte; }
  LinkStatus GetStatus(int) override { return {}; }
  std::vector<std::vector<std::uint8_t>> writes;
  int waits = 0;
  int putBytes = 0;

 private:
  std::size_t chunk_;
  bool room_ = true;
};

TEST(WriteBufferOnANarrowPort, AfterAShortWriteItWaitsAndHandsOnTheRestWhole) {
  NarrowPort port(300);
  SteppingClock clock(1);
  LinkChannel channel(port, clock);
  RecordingStatus status;
  TestTransfer transfer(channel, &status);
  std::vector<std::uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(transfer.WriteBuffer(bytes), 0);
  // Three waits, one after each short write; four writes, none a byte
  // at a time.
  EXPECT_EQ(port.waits, 3);
  EXPECT_EQ(port.putBytes, 0);
  ASSERT_EQ(port.writes.size(), 4u);
  std::vector<std::uint8_t> joined;
  for (const auto& write : port.writes) joined.insert(joined.end(), write.begin(), write.end());
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(port.writes.back().size(), 100u);
  EXPECT_EQ(status.error, 0);
}

TEST_F(StuckLine, WriteCharGivesUpAfterThirtySeconds) {
  EXPECT_EQ(transfer.WriteChar(0x41), linkerr::kShortWrite);
  EXPECT_EQ(status.error, xfer::kWriteCharTimeout);
  ASSERT_FALSE(status.messages.empty());
  EXPECT_EQ(status.messages.front(), "25 sec left to WriteChar");
  EXPECT_EQ(status.messages.back(), "Timeout error sending buffer");
}

TEST_F(StuckLine, AllocateBuffersWithoutADataBufferFails) {
  EXPECT_EQ(transfer.AllocateBuffers(), 0);
  EXPECT_EQ(status.error, xfer::kNoBuffer);
  EXPECT_EQ(status.messages.front(), "Failed to allocate XFER buffer(s)");
}

TEST(TransferStatusTest, ResetStartsACountFromZero) {
  TransferStatus status;
  status.protocolKind = kProtocolZmodem;
  status.checkType = 4;
  status.fileName = "Report.dat";
  status.position = 1234;
  status.error = -908;
  status.fileTime = 5;
  status.Reset(1);
  EXPECT_EQ(status.direction, 1);
  EXPECT_EQ(status.fileName, "<None>");
  EXPECT_EQ(status.position, 0);
  EXPECT_EQ(status.error, 0);
  EXPECT_EQ(status.fileTime, -1);
  EXPECT_EQ(status.protocolKind, kProtocolZmodem);  // kind and check type stay
  EXPECT_EQ(status.checkType, 4);
}

}  // namespace
}  // namespace kestrova
