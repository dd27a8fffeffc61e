#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comlink/SerialLink.h"
#include "platform/TickClock.h"

namespace kestrova {

// --- Traces --------------------------------------------------------------------
//
// A session's bytes both ways, one line a piece, with the time since the
// trace began:
//
//   1250 > 50 43 72 65 71 48 30 30     eight bytes written by us at 1.25 s
//   1253 < 51 53 72 65 70 20           six bytes that came from the other end
//   # a comment, and blank lines, are passed over
//
// Each write is one line; bytes that come in are gathered into one line
// while they come within the same millisecond (at most 32 a line). The
// same text is what the tests replay (tests/support/ScriptedLine.h), so
// a session captured in the field or in a soak becomes a regression test.
struct TraceEntry {
  std::uint64_t atMs = 0;
  bool sent = false;  // '>' written by us, '<' received
  std::vector<std::uint8_t> bytes;
  bool operator==(const TraceEntry&) const = default;
};

std::string FormatTraceEntry(const TraceEntry& entry);
// The entries of a trace, in order; nullopt (with the line number in
// `badLine`) when a line is not of the form above.
std::optional<std::vector<TraceEntry>> ParseTrace(std::string_view text, std::size_t* badLine = nullptr);

// A serial port that hands every call on to another and writes down every
// byte that goes through it, either way, as trace lines for `sink`. The
// inner port's errors show through it as its own.
class TracingLink final : public SerialLink {
 public:
  using Sink = std::function<void(const std::string& line)>;

  TracingLink(SerialLink& inner, Sink sink, const TickClock& clock = MonotonicClock::Instance());
  // The same over a port it owns.
  TracingLink(std::unique_ptr<SerialLink> inner, Sink sink, const TickClock& clock = MonotonicClock::Instance());
  ~TracingLink() override;

  int Idle() override;
  void RefreshModemStatus() override;
  void Setup() override;
  int OpenDevice() override;
  int CloseDevice() override;
  LinkStatus GetStatus(int what) override;
  int RxWaiting() override;
  int WaitDescriptor() const override { return inner_.WaitDescriptor(); }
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
  int Hold() override;
  int Release() override;
  std::span<const std::uint8_t> Buffered() override;
  void Consume(std::size_t count) override;
  int Sleep(int milliseconds) override;
  int WaitInput(int milliseconds) override;

  // Writes out the bytes gathered so far.
  void Flush();

 private:
  // The inner port's error, once: it becomes this port's.
  template <typename Result>
  Result Pass(Result result) {
    TakeError();
    return result;
  }
  void TakeError();
  void Sent(std::span<const std::uint8_t> bytes);
  void Received(std::span<const std::uint8_t> bytes);

  std::unique_ptr<SerialLink> owned_;
  SerialLink& inner_;
  Sink sink_;
  const TickClock& clock_;
  std::uint64_t start_;
  TraceEntry pending_;  // received bytes not yet written out
};

}  // namespace kestrova
