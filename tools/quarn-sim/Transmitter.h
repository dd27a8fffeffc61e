#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "quarn-sim/FaultSchedule.h"

namespace kestrova::quarnsim {

// Time since the start of the run.
using SimTime = std::chrono::milliseconds;

// The pieces of the replies waiting to go out, each due its gap after the
// piece before it has been handed to the line. Replies go out in the order
// they were queued, never interleaved. No I/O: the caller writes what is
// due and says how much the line took.
class Transmitter {
 public:
  void Queue(std::vector<Piece> pieces, SimTime now);

  // The bytes that may be written now: empty when nothing is due yet.
  std::span<const std::uint8_t> Due(SimTime now) const;
  // `count` of the due bytes were handed to the line at `now`.
  void Sent(std::size_t count, SimTime now);

  // When the next piece is due (it may be now or past); none when nothing
  // waits.
  std::optional<SimTime> NextDue() const;
  bool Empty() const { return queue_.empty(); }

 private:
  void StartFront(SimTime previousDone);

  std::deque<Piece> queue_;
  std::size_t sentOfFront_ = 0;
  SimTime frontDue_{0};
};

}  // namespace kestrova::quarnsim
