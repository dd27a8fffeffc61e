#include "quarn-sim/FaultSchedule.h"

#include <algorithm>
#include <array>

namespace kestrova::quarnsim {
namespace {

bool IsDue(std::uint64_t count, std::uint32_t every) {
  return every != 0 && count % every == 0;
}

}  // namespace

FaultSchedule::FaultSchedule(const FaultOptions& options) : options_(options), state_(options.seed) {}

// SplitMix64: the same numbers from the same seed on every machine and
// standard library (the std:: distributions are not portable), each draw
// reduced by hand.
std::uint64_t FaultSchedule::Draw() {
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

bool FaultSchedule::SilenceNext() {
  if (!IsDue(++requests_, options_.silentEvery)) return false;
  ++counts_.silenced;
  return true;
}

std::vector<Piece> FaultSchedule::Shape(const Reply& reply) {
  ++replies_;
  // Every reply takes the same draws whichever faults are on, so that the
  // details of one kind of fault stay the same when another is switched.
  const std::uint64_t checksumDraw = Draw();
  const std::uint64_t dropDraw = Draw();
  const std::uint64_t piecesDraw = Draw();
  std::array<std::uint64_t, 3> cutDraws{};
  std::array<std::uint64_t, 3> gapDraws{};
  for (std::uint64_t& draw : cutDraws) draw = Draw();
  for (std::uint64_t& draw : gapDraws) draw = Draw();

  std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
  if (IsDue(replies_, options_.badChecksumEvery)) {
    // Off by 1 to 65535: never the right sum.
    const auto wrong = static_cast<std::uint16_t>(ReplySum(reply) + 1 + checksumDraw % 0xFFFF);
    bytes[kChecksumOffset] = static_cast<std::uint8_t>(wrong & 0xFF);
    bytes[kChecksumOffset + 1] = static_cast<std::uint8_t>(wrong >> 8);
    ++counts_.badChecksums;
  }
  if (IsDue(replies_, options_.dropByteEvery)) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(dropDraw % bytes.size()));
    ++counts_.droppedBytes;
  }
  if (!options_.pieces) return {Piece{std::move(bytes), std::chrono::milliseconds(0)}};

  ++counts_.piecedReplies;
  const std::size_t count = 2 + piecesDraw % 3;
  // Cut points inside the reply, each piece at least one byte.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i + 1 < count; ++i) cuts.push_back(1 + cutDraws[i] % (bytes.size() - 1));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  cuts.push_back(bytes.size());

  const auto gapLimit = std::min(kMaxGap, kMaxGapsPerReply / static_cast<int>(cuts.size() - 1));
  const auto gapSpan = static_cast<std::uint64_t>((gapLimit - kMinGap).count() + 1);
  std::vector<Piece> pieces;
  std::size_t from = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    Piece piece;
    piece.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(cuts[i]));
    if (i > 0)
      piece.gapBefore = kMinGap + std::chrono::milliseconds(static_cast<std::int64_t>(gapDraws[i - 1] % gapSpan));
    pieces.push_back(std::move(piece));
    from = cuts[i];
  }
  return pieces;
}

}  // namespace kestrova::quarnsim
