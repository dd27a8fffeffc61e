#pragma once

#include <cstdint>

#include "platform/TickClock.h"

namespace kestrova::test {

// A clock that the test moves: fake ports advance it a millisecond per
// idle wait, so that seconds of protocol time pass without waiting.
class VirtualClock final : public TickClock {
 public:
  std::uint64_t NowMs() const override { return now; }
  std::uint64_t now = 0;
};

}  // namespace kestrova::test
