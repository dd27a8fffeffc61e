#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "comlink/LinkErrors.h"
#include "platform/Prompts.h"

namespace kestrova {

// Names of lines, signals and error conditions for Line() and the flow
// methods.
enum LineId : int {
  kLineXonXoff = 1,
  kLineDtr = 3,
  kLineRts = 4,
  kLineBreak = 7,
  kLineCts = 12,
  kLineDsr = 13,
  kLineRi = 14,
  kLineCd = 15,
  kLine17 = 17,
  kLine18 = 18,
  kLine19 = 19,
  kLine20 = 20,
  kLineOverrun = 25,
  kLineParityError = 26,
  kLineFramingError = 27,
  kLineBreakDetected = 28,
  kLineRxOverflow = 31,
};

struct LinkStatus {
  int rxValid = 1;
  int rxCount = 0;  // bytes waiting
  int rxSize = 0;
  int txValid = 1;
  int txCount = 0;  // bytes not yet sent
  int txSize = 0;
  std::uint16_t flags = 0;  // bit 0: an XOFF was sent; bit 1: output held
};

// Accumulated line-error bits, as the status, read and write calls collect them.
namespace lineerr {
inline constexpr unsigned kRxOverflow = 0x01, kOverrun = 0x02, kParity = 0x04, kFraming = 0x08, kBreak = 0x10;
}

// An abstract serial port. Every operation that a port does not implement
// shows "Library Error" naming the module and a line, then ends the program
// with exit status 1: a port class that forgot an operation must never
// carry on as if it had done it.
class SerialLink {
 public:
  explicit SerialLink(int portNumber = 0) : portNumber_(portNumber) {}
  virtual ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  virtual int Idle();
  virtual void RefreshModemStatus();
  virtual void Setup();
  virtual int OpenDevice();
  virtual int CloseDevice();
  virtual LinkStatus GetStatus(int what);
  // The count of received bytes waiting, as GetStatus's rxCount; a port
  // may answer it more cheaply, since it is asked before every byte.
  virtual int RxWaiting() { return GetStatus(1).rxCount; }
  // A descriptor that becomes readable when bytes arrive, for a host that
  // waits on poll(2) or a socket notifier instead of polling on a timer;
  // -1 when the port has none.
  virtual int WaitDescriptor() const { return -1; }
  // Waits at most `timeoutMs` until bytes wait to be read (kWaitInput in
  // `events`) or a write would take more (kWaitOutput): the events that
  // are ready, 0 when none is, a negative code when the port failed. A
  // port may answer before the time is up; callers ask again. This one
  // answers after one Idle, which is how the tests' fake ports move
  // their clocks.
  static constexpr int kWaitInput = 1;
  static constexpr int kWaitOutput = 2;
  virtual int WaitForLine(int events, int timeoutMs);
  virtual int SetBufferSizes(int rxSize, int xoffLimit, int txSize);
  virtual int SetFlowControl(int rxMethod, int txMethod);
  virtual int GetFlowControl(int& rxMethod, int& txMethod);
  virtual int Break(int state);
  virtual int Line(int id, int action);
  virtual int SetLineParameters(int baud, char parity, int dataBits, int stopBits);
  virtual void GetLineParameters(int& baud, char& parity, int& dataBits, int& stopBits);
  virtual int GetLineSnapshot(std::span<std::uint8_t, 4> snapshot);
  virtual int PutByte(std::uint8_t byte);
  virtual int PutString(const std::string& text);
  virtual int Write(std::span<const std::uint8_t> bytes);
  virtual int SendImmediate(std::uint8_t byte);
  virtual int GetByte();
  virtual int Read(std::span<std::uint8_t> buffer);
  virtual int Purge(int direction, int count);
  virtual void DumpSettings(const std::function<void(const std::string&)>& line);
  virtual int Hold() { return linkerr::kNotSupported; }
  virtual int Release() { return linkerr::kNotSupported; }

  // --- Bulk reading and sleeping.
  // The received bytes the port holds already, reading the driver (without
  // waiting) when it holds none, so that a reader can take a run of them
  // in one go (Consume) instead of one GetByte each. The view lasts until
  // the next call on the port. A port that keeps no such buffer answers
  // none, and its readers take bytes one at a time.
  virtual std::span<const std::uint8_t> Buffered() { return {}; }
  // Takes the first `count` bytes of Buffered() (at most as many as it
  // showed).
  virtual void Consume(std::size_t /*count*/) {}
  // Gives up the processor for about `milliseconds`, whatever the line
  // holds: the wait of a pause, which bytes that came in must not cut
  // short. Callers look at their clock and sleep again for what is left;
  // the base gives up one Idle.
  virtual int Sleep(int /*milliseconds*/) { return Idle(); }
  // Waits for input for at most `milliseconds`, returning as soon as some
  // comes: the wait of a reader with a time-out, which then need not wake
  // every millisecond through a silence of seconds. The base gives up one
  // Idle.
  virtual int WaitInput(int /*milliseconds*/) { return Idle(); }

  int PortNumber() const { return portNumber_; }
  int LastError() const { return lastError_; }
  void SetLastError(int code) { lastError_ = code; }
  // The system's own reason for the last failure, when there was one
  // (for example "Permission denied"), so that a user can be told why.
  const std::string& SystemReason() const { return systemReason_; }

  // Where "Library Error" is shown (stderr lines when never set).
  static void SetLibraryErrorPrompts(Prompts* prompts);

 protected:
  [[noreturn]] static void LibraryError(const char* module, int line);
  void SetSystemReason(std::string reason) { systemReason_ = std::move(reason); }

  int portNumber_;
  int lastError_ = 0;
  std::string systemReason_;
};

// The process-wide register of held ports: a port held by one port object
// is refused to the next with -838. Ports are named by number (0 to
// kPortRegistrySize - 1) or, for devices given by path, by the device's
// canonical path.
inline constexpr int kPortRegistrySize = 64;
namespace portregistry {
bool Acquire(const std::string& key);
void Release(const std::string& key);
}  // namespace portregistry

}  // namespace kestrova
