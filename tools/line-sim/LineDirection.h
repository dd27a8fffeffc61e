#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "line-sim/FaultInjector.h"

namespace kestrova::linesim {

// Time on the simulated line, counted from the start of the run. The relay
// feeds it from CLOCK_MONOTONIC; tests feed it by hand.
using LineTime = std::chrono::nanoseconds;

// 8N1 framing: a start bit, eight data bits, a stop bit.
inline constexpr unsigned kBitsPerByte = 10;

// The time one byte takes on the wire, rounded to the nanosecond (at 9600
// baud 1,041,667 ns: 0.3 ppm slow, far below any UART's clock tolerance).
LineTime ByteTime(std::uint32_t baud);

// Periodic stalls: the line carries nothing during [k * every, k * every +
// length) for k = 1, 2, ...; bytes sent meanwhile wait and go out, at the
// line's pace, when the stall ends. A byte already on the wire when a stall
// begins is finished. length == 0 means no stalls.
class StallSchedule {
 public:
  StallSchedule() = default;
  // Requires 0 < length < every when length is not 0.
  StallSchedule(LineTime every, LineTime length) : every_(every), length_(length) {}
  // The earliest time at or after t at which a byte may start.
  LineTime NextStart(LineTime t) const;

 private:
  LineTime every_{0};
  LineTime length_{0};
};

struct LineCounts {
  std::uint64_t accepted = 0;  // bytes taken from the sending end
  std::uint64_t dropped = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t corrupted = 0;  // bytes with one bit flipped
  std::uint64_t delivered = 0;  // bytes handed to the receiving end, copies included
};

// One direction of the line: bytes come in from the sending end as fast as
// it writes them and are handed out one byte time apart, each at the moment
// its stop bit would have arrived, with the faults applied. Pure: it never
// reads a clock, the caller passes the time.
//
// Every byte is scheduled the moment it is accepted: it starts when the line
// is free (the previous byte's end, or now if the line is idle) and not
// stalled. An idle line builds up no credit, so a burst after a pause goes
// out at the line rate, never faster. A dropped byte still takes its slot
// (the sender did send it); a duplicate takes a slot of its own, so the
// receiving end never sees more than baud / 10 bytes a second.
class LineDirection {
 public:
  LineDirection(LineTime byteTime, StallSchedule stalls, FaultRates rates, std::uint64_t seed);

  void Accept(std::span<const std::uint8_t> bytes, LineTime now);
  // Appends to `out`, in order, every byte due at or before `now`.
  void TakeDue(LineTime now, std::vector<std::uint8_t>& out);
  // When the next scheduled slot ends; nothing when the line is idle.
  std::optional<LineTime> NextDue() const;
  // Slots scheduled but not yet over (dropped bytes included): what the
  // relay bounds to push back on a sender that is faster than the line.
  std::size_t Backlog() const { return slots_.size(); }
  const LineCounts& Counts() const { return counts_; }

 private:
  struct Slot {
    LineTime end;
    std::uint8_t byte;
    bool arrives;
  };
  void Schedule(std::uint8_t byte, bool arrives, LineTime now);

  LineTime byteTime_;
  StallSchedule stalls_;
  FaultInjector faults_;
  LineTime lineFreeAt_{0};
  std::deque<Slot> slots_;
  LineCounts counts_;
};

}  // namespace kestrova::linesim
