#pragma once

#include <cstdint>
#include <ctime>

namespace kestrova {

// A millisecond tick count, through an interface so that the time-outs of
// the serial layers (half a second, 30 s, 60 s) run on a virtual clock in
// tests.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint64_t NowMs() const = 0;
};

class MonotonicClock final : public TickClock {
 public:
  std::uint64_t NowMs() const override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  }
  static const MonotonicClock& Instance() {
    static const MonotonicClock clock;
    return clock;
  }
};

}  // namespace kestrova
