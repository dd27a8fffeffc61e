#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "comlink/SerialLink.h"
#include "platform/TickClock.h"

namespace kestrova {

// The line's settings as the channel found them and as it runs them; the
// found ones come back when the channel goes.
class LineSettings {
 public:
  explicit LineSettings(SerialLink& port);
  ~LineSettings();
  LineSettings(const LineSettings&) = delete;
  LineSettings& operator=(const LineSettings&) = delete;

  int Apply(int baud, char parity, int dataBits, int stopBits);
  int baud = 1200;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;

 private:
  SerialLink& port_;
  int savedBaud_ = 1200;
  char savedParity_ = 'N';
  int savedDataBits_ = 8;
  int savedStopBits_ = 1;
};

// The line snapshot (four bytes of 2-bit fields) and the flow methods found
// at its start, put back when it goes.
class LineMonitor {
 public:
  explicit LineMonitor(SerialLink& port);
  ~LineMonitor();
  LineMonitor(const LineMonitor&) = delete;
  LineMonitor& operator=(const LineMonitor&) = delete;

  void Refresh();
  // The 2-bit field `index` (0 to 15, in the snapshot's order).
  int Field(int index) const;
  int Cd() const { return Field(6); }
  int ParityError() const { return Field(12); }
  int FramingError() const { return Field(13); }
  int RxOverflow() const { return Field(14); }
  int Overrun() const { return Field(15); }
  int BreakDetected() const { return Field(11); }

 private:
  SerialLink& port_;
  std::array<std::uint8_t, 4> snapshot_{};
  int savedRxFlow_ = 0;
  int savedTxFlow_ = 0;
};

// The byte channel both download protocols talk through: 9600 baud, 8N1,
// no flow control, DTR and RTS raised. It never owns its port.
class LinkChannel {
 public:
  explicit LinkChannel(SerialLink& port, const TickClock& clock = MonotonicClock::Instance());
  virtual ~LinkChannel();
  LinkChannel(const LinkChannel&) = delete;
  LinkChannel& operator=(const LinkChannel&) = delete;

  // One byte, or -802 when none came within `timeoutMs` (0: one attempt).
  virtual int GetChar(int timeoutMs);
  virtual int PutChar(std::uint8_t byte);
  virtual int Unsupported() { return linkerr::kNotSupported; }

  int Write(std::span<const std::uint8_t> bytes);
  // Wait at most `timeoutMs` for the port to take more bytes, or for a
  // byte to read: 1 when it can, 0 when the time ran out, a negative
  // code when the port failed. The port waits on its descriptor; nothing
  // spins.
  int WaitForOutput(int timeoutMs) { return WaitFor(SerialLink::kWaitOutput, timeoutMs); }
  int WaitForInput(int timeoutMs) { return WaitFor(SerialLink::kWaitInput, timeoutMs); }
  int RxCount();
  int FlushInput(int count) { return port_.Purge(0, count); }
  int FlushOutput() { return port_.Purge(1, 0); }
  int Idle() { return port_.Idle(); }
  // A pause's wait: sleeps, whatever the line holds (SerialLink::Sleep).
  int Sleep(int milliseconds) { return port_.Sleep(milliseconds); }
  // Received bytes to take in one go, and taking them (SerialLink::Buffered).
  std::span<const std::uint8_t> Buffered() { return port_.Buffered(); }
  void Consume(std::size_t count) {
    port_.Consume(count);
    bytesReceived_ += count;
  }
  int Hold() { return port_.Hold(); }
  int Release() { return port_.Release(); }
  // The port's construction error, once; else the line errors seen since
  // the last look (bit 0 parity, 1 framing, 2 receive overflow, 3 overrun,
  // 4 break).
  int CheckLine(std::uint16_t& bits);
  LineMonitor* Monitor() { return monitor_.get(); }
  LineSettings* Settings() { return settings_.get(); }
  SerialLink& Port() { return port_; }
  const TickClock& Clock() const { return clock_; }
  // How many bytes GetChar has handed out: whether the other end has said
  // anything at all during a transfer.
  std::uint64_t BytesReceived() const { return bytesReceived_; }

  int pacingDelayMs = 0;
  static constexpr std::uint64_t kRestoreDrainMs = 2000;

  // Called while GetChar waits for a byte, at most every kWaitingHookMs: a
  // host whose window must stay painted through a long silence (the data
  // logger's receive runs inside one step of its dialog) does it here.
  void SetWaitingHook(std::function<void()> hook) { waitingHook_ = std::move(hook); }
  static constexpr std::uint64_t kWaitingHookMs = 15;

 private:
  int WaitFor(int events, int timeoutMs);

  SerialLink& port_;
  const TickClock& clock_;
  std::unique_ptr<LineSettings> settings_;
  std::unique_ptr<LineMonitor> monitor_;
  std::function<void()> waitingHook_;
  std::uint64_t bytesReceived_ = 0;
};

}  // namespace kestrova
