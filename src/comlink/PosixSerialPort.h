#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comlink/SerialLink.h"

namespace kestrova {

// A serial port on POSIX termios: a tty device opened non-blocking and
// exclusive, reads that return only what is buffered, writes bounded by the
// free space of a 2048-byte transmit queue, and Idle() waiting on poll(2)
// for input for at most a millisecond instead of spinning.
//
// Port numbers 0 to 3 stand for the device paths kept in the settings
// (/dev/ttyS0 ... /dev/ttyS3 by default); any device path can be given
// directly (USB adapters: /dev/ttyUSB*, /dev/ttyACM*, /dev/serial/by-id/*).
// On a pseudo-terminal, which has no modem lines and no line counters,
// those queries answer as for a line that is missing instead of failing.
class PosixSerialPort final : public SerialLink {
 public:
  static constexpr int kDefaultRxQueue = 4096;
  static constexpr int kDefaultTxQueue = 2048;

  // noSetup: construct without opening anything (for tests of the parts
  // that need no device).
  PosixSerialPort(int portNumber, std::string devicePath, int rxQueue = kDefaultRxQueue, int txQueue = kDefaultTxQueue,
                  bool noSetup = false);
  ~PosixSerialPort() override;

  static std::string DefaultDevicePath(int portNumber) { return "/dev/ttyS" + std::to_string(portNumber); }

  // Waits on poll(2) for at most a millisecond (Idle) or for the time
  // given (WaitInput), or plain sleeps when the input is here already.
  int Idle() override;
  int WaitInput(int milliseconds) override;
  void RefreshModemStatus() override;
  void Setup() override;
  int OpenDevice() override;
  int CloseDevice() override;
  LinkStatus GetStatus(int what) override;
  // What is buffered already, without asking the driver; else the driver's
  // count.
  int RxWaiting() override;
  int WaitDescriptor() const override { return fd_; }
  // Waits on the descriptor; room to write is room in the driver and, on
  // a device that counts its transmit queue, within the port's bound.
  int WaitForLine(int events, int timeoutMs) override;
  int SetBufferSizes(int rxSize, int xoffLimit, int txSize) override;
  int SetFlowControl(int rxMethod, int txMethod) override;
  int GetFlowControl(int& rxMethod, int& txMethod) override;
  int Break(int state) override;
  int Line(int id, int action) override;
  int SetLineParameters(int baud, char parity, int dataBits, int stopBits) override;
  void GetLineParameters(int& baud, char& parity, int& dataBits, int& stopBits) override;
  int GetLineSnapshot(std::span<std::uint8_t, 4> snapshot) override;
  int PutByte(std::uint8_t byte) override;
  int PutString(const std::string& text) override;
  int Write(std::span<const std::uint8_t> bytes) override;
  int SendImmediate(std::uint8_t byte) override;
  int GetByte() override;
  int Read(std::span<std::uint8_t> buffer) override;
  int Purge(int direction, int count) override;
  void DumpSettings(const std::function<void(const std::string&)>& line) override;
  std::span<const std::uint8_t> Buffered() override;
  void Consume(std::size_t count) override;
  // nanosleep: a pause never wakes for the line's bytes.
  int Sleep(int milliseconds) override;

  // 1 or 0: mask 1 the recorded DTR state, 2 the recorded RTS state, any
  // other mask the modem status (TIOCM_* bits).
  int GetModemLine(int mask);
  int Fd() const { return fd_; }
  const std::string& DevicePath() const { return device_; }

  // How long a close waits, at most, for the transmit queue to drain so
  // that the last bytes (a cancel sequence, "OO") reach the other side.
  static constexpr int kCloseDrainMs = 2000;

 private:
  int ApplySettings();
  int Wait(int milliseconds);
  void CollectLineErrors();
  int Fill();  // one read of what the driver holds into the buffer
  int TxCount();
  int Fail(int code, int error);

  std::string device_;
  std::string registryKey_;
  bool registered_ = false;
  int fd_ = -1;
  termios settings_{};
  termios original_{};
  bool haveOriginal_ = false;
  int rxQueue_;
  int txQueue_;
  int xonLimit_ = 0;
  int xoffLimit_ = 128;
  int rxFlow_ = 0;
  int txFlow_ = 0;
  int dtr_ = 1;
  int rts_ = 1;
  int breakState_ = 0;
  enum class Stop { One, OneAndHalf, Two } stop_ = Stop::One;
  unsigned lineErrors_ = 0;
  int modemStatus_ = 0;
  bool haveCounters_ = true;
  // Unix 98 pseudo-terminal slaves (/dev/pts/N) have majors 136 to 143.
  static constexpr unsigned kPtySlaveMajorFirst = 136;
  static constexpr unsigned kPtySlaveMajorLast = 143;
  bool pseudoTerminal_ = false;
  // Reads of at most kTrickleBytes in a row; from kTrickleReadsToWait on,
  // Idle lets input gather for kTrickleGatherNs after it wakes.
  static constexpr ssize_t kTrickleBytes = 16;
  static constexpr int kTrickleReadsToWait = 16;
  static constexpr long kTrickleGatherNs = 8000000;
  int trickleReads_ = 0;
  std::array<int, 5> lastCounters_{};  // frame, overrun, parity, brk, buf_overrun
  bool driverFull_ = false;            // the last write found the driver's buffer full
  bool smallWrite_ = false;            // and it took only a few bytes: the line is slow
  // After a write the driver could not take whole, a writer waits until
  // this many bytes have left, or kWriteGatherMaxMs at most, so that a
  // slow line is fed in pieces of some size, not a byte per wake-up.
  static constexpr int kWriteGatherBytes = 256;
  static constexpr int kWriteGatherMaxMs = 50;
  int ByteTimeUs() const;
  // A pseudo-terminal answers the transmit queue's size with 0 whatever
  // it holds: the question is not asked there.
  bool CountsTxQueue() const { return !pseudoTerminal_; }
  bool noInputSeen_ = false;          // the last Idle saw no input
  bool inputReported_ = false;        // the last Idle woke for input that no read has taken since
  std::vector<std::uint8_t> buffer_;  // bytes read from the driver: [taken_, filled_) not yet taken
  std::size_t taken_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace kestrova
