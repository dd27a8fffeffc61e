#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "quarn-sim/Reply.h"

namespace kestrova::quarnsim {

// The faults a run injects. "Every Nth" counts from the start of the run:
// with N = 3 the 3rd, 6th, 9th ... reply (or request) is hit; 0 turns a
// fault off. The seed decides only the details (which byte goes, how the
// checksum is wrong, where a reply is cut and how long each gap is), so a
// test knows which replies are hit and a run repeats exactly with its seed.
struct FaultOptions {
  std::uint32_t badChecksumEvery = 0;  // the reply's checksum field is wrong
  std::uint32_t silentEvery = 0;       // the request gets no reply at all
  std::uint32_t dropByteEvery = 0;     // one byte of the reply never goes out
  bool pieces = false;                 // every reply goes out in 2 to 4 pieces
  std::uint64_t seed = 1;
};

// A part of a reply, written to the line `gapBefore` after the part before
// it (after the request for the first part).
struct Piece {
  std::vector<std::uint8_t> bytes;
  std::chrono::milliseconds gapBefore{0};
};

struct FaultCounts {
  std::uint64_t silenced = 0;
  std::uint64_t badChecksums = 0;
  std::uint64_t droppedBytes = 0;
  std::uint64_t piecedReplies = 0;
};

// The receiver sends a request again after about 550 ms (11 ticks of its
// 50 ms timer) without a complete reply. At 9600 baud the request takes
// 8 ms and the reply 218 ms on the wire; the gaps between the pieces of one
// reply add up to at most 200 ms, so that a reply in pieces still arrives
// with 100 ms to spare and only the faults meant to cause a retry cause one.
inline constexpr std::chrono::milliseconds kMinGap{5};
inline constexpr std::chrono::milliseconds kMaxGap{100};
inline constexpr std::chrono::milliseconds kMaxGapsPerReply{200};

class FaultSchedule {
 public:
  explicit FaultSchedule(const FaultOptions& options);

  // Called once for each request that asks for a reply: true when this one
  // is to go unanswered.
  bool SilenceNext();
  // The reply as it goes on the line: the faults due for it applied, then
  // cut into pieces (one piece without --pieces).
  std::vector<Piece> Shape(const Reply& reply);

  const FaultCounts& Counts() const { return counts_; }

 private:
  std::uint64_t Draw();

  FaultOptions options_;
  std::uint64_t state_;
  std::uint64_t requests_ = 0;
  std::uint64_t replies_ = 0;
  FaultCounts counts_;
};

}  // namespace kestrova::quarnsim
