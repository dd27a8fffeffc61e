#pragma once

#include <cstdint>

namespace kestrova::linesim {

// SplitMix64. The fault pattern of a run must be the same for a given seed on
// every machine and standard library; std::mt19937_64 would be, but the
// std:: distributions on top of it are not, so the draws below are taken
// from the raw 64-bit numbers by hand.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [0, 1), from the top 53 bits: Uniform() < 1.0 always holds,
  // so a rate of 1 hits every byte and a rate of 0 none.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

// Fault rates of one direction of the line.
struct FaultRates {
  // Per bit of data. A byte is hit with probability 8 * bitError (so at most
  // 0.125), and a hit byte has exactly one of its eight bits flipped: the
  // observed rate of flipped bits is then bitError itself, and each error is
  // one a receiver without parity cannot see.
  double bitError = 0.0;
  double drop = 0.0;       // per byte: the byte never arrives
  double duplicate = 0.0;  // per byte: the byte arrives twice
  bool Any() const { return bitError > 0.0 || drop > 0.0 || duplicate > 0.0; }
};

inline constexpr double kMaxBitErrorRate = 0.125;

// What the line does to one byte. A dropped byte is neither flipped nor
// duplicated; a duplicated byte arrives twice with the same (possibly
// flipped) value.
struct ByteFate {
  bool dropped = false;
  bool duplicated = false;
  std::uint8_t flipMask = 0;  // 0, or exactly one bit set
};

// Decides the fate of each byte in turn. Every byte takes the same four draws
// whatever the rates and the outcome, so that with the same seed the bytes
// hit by one kind of fault stay the same when another rate is changed.
class FaultInjector {
 public:
  FaultInjector(FaultRates rates, std::uint64_t seed) : rates_(rates), random_(seed) {}
  ByteFate Next();

 private:
  FaultRates rates_;
  SeededRandom random_;
};

// The seed of each direction's injector: the two directions of one run draw
// from different streams, and each stream follows from the run's seed alone.
std::uint64_t DirectionSeed(std::uint64_t runSeed, int direction);

}  // namespace kestrova::linesim
