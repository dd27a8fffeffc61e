#include "quarn-sim/Transmitter.h"

#include <algorithm>

namespace kestrova::quarnsim {

void Transmitter::StartFront(SimTime previousDone) {
  sentOfFront_ = 0;
  if (!queue_.empty()) frontDue_ = previousDone + queue_.front().gapBefore;
}

void Transmitter::Queue(std::vector<Piece> pieces, SimTime now) {
  const bool wasEmpty = queue_.empty();
  for (Piece& piece : pieces) {
    if (!piece.bytes.empty()) queue_.push_back(std::move(piece));
  }
  if (wasEmpty) StartFront(now);
}

std::span<const std::uint8_t> Transmitter::Due(SimTime now) const {
  if (queue_.empty() || now < frontDue_) return {};
  return std::span<const std::uint8_t>(queue_.front().bytes).subspan(sentOfFront_);
}

void Transmitter::Sent(std::size_t count, SimTime now) {
  if (queue_.empty()) return;
  sentOfFront_ = std::min(sentOfFront_ + count, queue_.front().bytes.size());
  if (sentOfFront_ < queue_.front().bytes.size()) return;
  queue_.pop_front();
  StartFront(now);
}

std::optional<SimTime> Transmitter::NextDue() const {
  if (queue_.empty()) return std::nullopt;
  return frontDue_;
}

}  // namespace kestrova::quarnsim
