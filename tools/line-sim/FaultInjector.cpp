#include "line-sim/FaultInjector.h"

namespace kestrova::linesim {

std::uint64_t SeededRandom::Next() {
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

ByteFate FaultInjector::Next() {
  const double dropDraw = random_.Uniform();
  const double flipDraw = random_.Uniform();
  const auto bit = static_cast<unsigned>(random_.Next() >> 61);  // 0..7, top bits are the best mixed
  const double duplicateDraw = random_.Uniform();

  ByteFate fate;
  if (dropDraw < rates_.drop) {
    fate.dropped = true;
    return fate;
  }
  if (flipDraw < 8.0 * rates_.bitError) fate.flipMask = static_cast<std::uint8_t>(1u << bit);
  fate.duplicated = duplicateDraw < rates_.duplicate;
  return fate;
}

std::uint64_t DirectionSeed(std::uint64_t runSeed, int direction) {
  // The direction goes into the top bit and the result through one mixing
  // step, so that the two streams of a run share no draws.
  SeededRandom mix(runSeed ^ (static_cast<std::uint64_t>(direction) << 63));
  return mix.Next();
}

}  // namespace kestrova::linesim
