// The line simulator's timing and fault logic on a virtual clock: every time
// below is a hand-computed number of nanoseconds since the start of a run.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "line-sim/FaultInjector.h"
#include "line-sim/LineDirection.h"
#include "line-sim/Options.h"

namespace kestrova::linesim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr LineTime kByteAt9600{1'041'667};  // 10 bits / 9600 baud = 1,041,666.7 ns

std::vector<std::uint8_t> Pattern(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

std::vector<ByteFate> Fates(FaultRates rates, std::uint64_t seed, std::size_t count) {
  FaultInjector injector(rates, seed);
  std::vector<ByteFate> fates(count);
  for (ByteFate& fate : fates) fate = injector.Next();
  return fates;
}

// A count drawn n times with probability p lies within 4 standard deviations
// of n * p in all but 1 run in 15,000; seeded, so a pass is not luck that can
// change from run to run. A wrong formula (a per-bit rate taken per byte, a
// rate applied twice) is far outside.
void ExpectBinomial(std::uint64_t observed, std::size_t n, double p, const std::string& what) {
  const double mean = static_cast<double>(n) * p;
  const double sigma = std::sqrt(mean * (1.0 - p));
  EXPECT_NEAR(static_cast<double>(observed), mean, 4.0 * sigma) << what;
}

// --- Pacing ---------------------------------------------------------------

TEST(LineSimPacing, ByteTimeIsTenBitTimesToTheNanosecond) {
  const struct {
    std::uint32_t baud;
    std::int64_t ns;
  } cases[] = {
      {9600, 1'041'667},    // 1,041,666.67
      {115200, 86'806},     // 86,805.56
      {1'000'000, 10'000},  // exact
      {300, 33'333'333},    // 33,333,333.33
      {50, 200'000'000},    // exact
      {10'000'000, 1'000},  // exact
  };
  for (const auto& c : cases) EXPECT_EQ(ByteTime(c.baud).count(), c.ns) << c.baud << " baud";
}

TEST(LineSimPacing, A960ByteBurstAt9600BaudTakesOneSecond) {
  LineDirection line(ByteTime(9600), {}, {}, 1);
  const std::vector<std::uint8_t> sent = Pattern(960);
  line.Accept(sent, LineTime(0));
  EXPECT_EQ(line.NextDue(), kByteAt9600);

  std::vector<std::uint8_t> got;
  line.TakeDue(kByteAt9600 - LineTime(1), got);
  EXPECT_TRUE(got.empty()) << "a byte is due when its stop bit has gone, not before";
  line.TakeDue(kByteAt9600, got);
  EXPECT_EQ(got.size(), 1u);
  line.TakeDue(milliseconds(500), got);
  EXPECT_EQ(got.size(), 479u);  // byte 480 ends at 480 x 1,041,667 = 500,000,160 ns
  line.TakeDue(seconds(1), got);
  EXPECT_EQ(got.size(), 959u) << "the last byte ends at 960 x 1,041,667 = 1,000,000,320 ns";
  EXPECT_EQ(line.NextDue(), LineTime(1'000'000'320));
  line.TakeDue(LineTime(1'000'000'320), got);
  EXPECT_EQ(got, sent);
  EXPECT_EQ(line.NextDue(), std::nullopt);
  EXPECT_EQ(line.Backlog(), 0u);
}

TEST(LineSimPacing, AnIdleLineBuildsUpNoCreditAndABusyLineQueues) {
  LineDirection line(ByteTime(9600), {}, {}, 1);
  const std::uint8_t one[] = {0x55};
  line.Accept(one, LineTime(0));

  // Five seconds later the line has been idle for ages; a burst still goes
  // out one byte time apart from the moment it arrives.
  const std::vector<std::uint8_t> burst = Pattern(10);
  line.Accept(burst, seconds(5));
  std::vector<std::uint8_t> got;
  line.TakeDue(seconds(5), got);
  EXPECT_EQ(got.size(), 1u) << "only the first byte, long due";
  line.TakeDue(seconds(5) + kByteAt9600, got);
  EXPECT_EQ(got.size(), 2u);
  line.TakeDue(seconds(5) + 9 * kByteAt9600, got);
  EXPECT_EQ(got.size(), 10u);
  EXPECT_EQ(line.NextDue(), seconds(5) + 10 * kByteAt9600);

  // A byte written while the burst is still on the wire waits behind it.
  line.Accept(one, seconds(5) + 2 * kByteAt9600);
  line.TakeDue(seconds(5) + 10 * kByteAt9600, got);
  EXPECT_EQ(line.NextDue(), seconds(5) + 11 * kByteAt9600);
  EXPECT_EQ(line.Backlog(), 1u);
}

// --- Stalls ----------------------------------------------------------------

TEST(LineSimStalls, ABytePendingInAStallStartsWhenTheStallEnds) {
  const StallSchedule stalls(seconds(1), milliseconds(200));
  const struct {
    LineTime at;
    LineTime start;
  } cases[] = {
      {LineTime(0), LineTime(0)},  // no stall at the start of the run
      {milliseconds(999), milliseconds(999)},
      {seconds(1), milliseconds(1200)},
      {milliseconds(1100), milliseconds(1200)},
      {milliseconds(1200) - LineTime(1), milliseconds(1200)},
      {milliseconds(1200), milliseconds(1200)},
      {milliseconds(1500), milliseconds(1500)},
      {milliseconds(2050), milliseconds(2200)},
      {milliseconds(7199), milliseconds(7200)},
  };
  for (const auto& c : cases) EXPECT_EQ(stalls.NextStart(c.at), c.start) << c.at.count() << " ns";
  EXPECT_EQ(StallSchedule().NextStart(seconds(1)), seconds(1)) << "no stall configured";
}

TEST(LineSimStalls, AStallDelaysABurstByTheStallLength) {
  // 960 bytes at 9600 baud from 0.5 s, stalls every second for 200 ms.
  // Bytes 0..479 start before 1 s; byte 479 is on the wire when the stall
  // begins and ends at 0.5 s + 480 byte times = 1,000,000,160 ns. Byte 480
  // waits for 1.2 s, and byte 959 ends 480 byte times later, at
  // 1,200,000,000 + 500,000,160 ns: 199,999,840 ns later than the
  // 1,500,000,320 ns it would end at without the stall.
  LineDirection line(ByteTime(9600), StallSchedule(seconds(1), milliseconds(200)), {}, 1);
  line.Accept(Pattern(960), milliseconds(500));
  std::vector<std::uint8_t> got;
  line.TakeDue(LineTime(1'000'000'160), got);
  EXPECT_EQ(got.size(), 480u);
  line.TakeDue(milliseconds(1200), got);
  EXPECT_EQ(got.size(), 480u) << "nothing moves during the stall";
  EXPECT_EQ(line.NextDue(), milliseconds(1200) + kByteAt9600);
  line.TakeDue(LineTime(1'700'000'160) - LineTime(1), got);
  EXPECT_EQ(got.size(), 959u);
  line.TakeDue(LineTime(1'700'000'160), got);
  EXPECT_EQ(got, Pattern(960));

  // A byte written into a stall on an idle line: the third stall is
  // [3 s, 3.2 s).
  const std::uint8_t one[] = {0xA5};
  line.Accept(one, milliseconds(3050));
  EXPECT_EQ(line.NextDue(), milliseconds(3200) + kByteAt9600);
}

// --- Faults ------------------------------------------------------------------

TEST(LineSimFaults, EachFaultComesAtTheRateAsked) {
  constexpr std::size_t kBytes = 20000;
  const struct {
    const char* name;
    FaultRates rates;
    // Probability per byte of being dropped, duplicated, flipped: a dropped
    // byte is neither of the others, and a byte is hit by bit errors with
    // eight times the per-bit rate.
    double dropped;
    double duplicated;
    double flipped;
  } cases[] = {
      {"drops", {.drop = 0.05}, 0.05, 0.0, 0.0},
      {"duplicates", {.duplicate = 0.02}, 0.0, 0.02, 0.0},
      {"bit errors", {.bitError = 0.001}, 0.0, 0.0, 0.008},
      {"all at once", {.bitError = 0.01, .drop = 0.1, .duplicate = 0.1}, 0.1, 0.9 * 0.1, 0.9 * 0.08},
      {"every byte dropped", {.drop = 1.0}, 1.0, 0.0, 0.0},
      {"every byte twice", {.duplicate = 1.0}, 0.0, 1.0, 0.0},
      {"every byte flipped", {.bitError = kMaxBitErrorRate}, 0.0, 0.0, 1.0},
      {"none", {}, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    for (const std::uint64_t seed : {1u, 2u, 12345u}) {
      std::uint64_t dropped = 0;
      std::uint64_t duplicated = 0;
      std::uint64_t flipped = 0;
      for (const ByteFate& fate : Fates(c.rates, seed, kBytes)) {
        dropped += fate.dropped ? 1 : 0;
        duplicated += fate.duplicated ? 1 : 0;
        flipped += fate.flipMask != 0 ? 1 : 0;
        EXPECT_FALSE(fate.dropped && (fate.duplicated || fate.flipMask != 0)) << c.name;
      }
      const std::string what = std::string(c.name) + ", seed " + std::to_string(seed);
      ExpectBinomial(dropped, kBytes, c.dropped, what + ": dropped");
      ExpectBinomial(duplicated, kBytes, c.duplicated, what + ": duplicated");
      ExpectBinomial(flipped, kBytes, c.flipped, what + ": flipped");
    }
  }
}

TEST(LineSimFaults, ABitErrorFlipsExactlyOneBitAnyOfTheEight) {
  constexpr std::size_t kBytes = 100000;
  std::uint64_t flippedBits = 0;
  std::uint64_t perBit[8] = {};
  for (const ByteFate& fate : Fates({.bitError = 0.001}, 99, kBytes)) {
    if (fate.flipMask == 0) continue;
    ASSERT_EQ(std::popcount(fate.flipMask), 1) << int{fate.flipMask};
    ++flippedBits;
    ++perBit[std::countr_zero(fate.flipMask)];
  }
  // The observed rate of flipped bits is the per-bit rate: 800,000 bits.
  ExpectBinomial(flippedBits, kBytes * 8, 0.001, "flipped bits");
  for (int bit = 0; bit < 8; ++bit) ExpectBinomial(perBit[bit], kBytes, 0.001, "bit " + std::to_string(bit));
}

TEST(LineSimFaults, TheSameSeedFaultsTheSameBytes) {
  const FaultRates rates{.bitError = 0.01, .drop = 0.05, .duplicate = 0.05};
  const auto SamePattern = [](const std::vector<ByteFate>& x, const std::vector<ByteFate>& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].dropped != y[i].dropped || x[i].duplicated != y[i].duplicated || x[i].flipMask != y[i].flipMask) {
        return false;
      }
    }
    return true;
  };
  const std::vector<ByteFate> first = Fates(rates, 7, 5000);
  EXPECT_TRUE(SamePattern(first, Fates(rates, 7, 5000)));
  EXPECT_FALSE(SamePattern(first, Fates(rates, 8, 5000)));

  // The two directions of one run draw different faults from the one seed,
  // each the same from run to run.
  EXPECT_EQ(DirectionSeed(7, 0), DirectionSeed(7, 0));
  EXPECT_FALSE(SamePattern(Fates(rates, DirectionSeed(7, 0), 5000), Fates(rates, DirectionSeed(7, 1), 5000)));
  EXPECT_NE(DirectionSeed(7, 1), DirectionSeed(8, 1));

  // Adding duplicates to a run leaves its bit errors on the same bytes.
  const std::vector<ByteFate> flipsOnly = Fates({.bitError = 0.01}, 7, 5000);
  const std::vector<ByteFate> withDuplicates = Fates({.bitError = 0.01, .duplicate = 0.3}, 7, 5000);
  for (std::size_t i = 0; i < flipsOnly.size(); ++i) ASSERT_EQ(flipsOnly[i].flipMask, withDuplicates[i].flipMask) << i;
}

TEST(LineSimFaults, TheLineDeliversEachByteAsItsFateSays) {
  // With the same seed, an injector beside the line tells what happens to
  // each byte; what arrives is exactly that, in order, and each slot - a
  // dropped byte's and a duplicate's too - takes one byte time.
  const FaultRates rates{.bitError = 0.02, .drop = 0.1, .duplicate = 0.1};
  constexpr std::uint64_t kSeed = 4242;
  std::vector<std::uint8_t> sent;
  for (int round = 0; round < 8; ++round) {
    for (int value = 0; value < 256; ++value) sent.push_back(static_cast<std::uint8_t>(value));
  }
  FaultInjector twin(rates, kSeed);
  std::vector<std::uint8_t> expected;
  std::size_t slots = 0;
  LineCounts counts;
  for (const std::uint8_t byte : sent) {
    const ByteFate fate = twin.Next();
    ++slots;
    if (fate.dropped) {
      ++counts.dropped;
      continue;
    }
    const auto arrives = static_cast<std::uint8_t>(byte ^ fate.flipMask);
    expected.push_back(arrives);
    counts.corrupted += fate.flipMask != 0 ? 1 : 0;
    if (fate.duplicated) {
      expected.push_back(arrives);
      ++counts.duplicated;
      ++slots;
    }
  }
  ASSERT_GT(counts.dropped, 0u);
  ASSERT_GT(counts.duplicated, 0u);
  ASSERT_GT(counts.corrupted, 0u);

  LineDirection line(ByteTime(1'000'000), {}, rates, kSeed);
  line.Accept(sent, LineTime(0));
  EXPECT_EQ(line.Backlog(), slots);
  std::vector<std::uint8_t> got;
  const LineTime lastEnd = static_cast<LineTime::rep>(slots) * LineTime(10'000);
  line.TakeDue(lastEnd - LineTime(1), got);
  EXPECT_EQ(line.Backlog(), 1u);
  EXPECT_EQ(line.NextDue(), lastEnd);
  line.TakeDue(lastEnd, got);
  EXPECT_EQ(line.Backlog(), 0u);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(line.Counts().accepted, sent.size());
  EXPECT_EQ(line.Counts().delivered, expected.size());
  EXPECT_EQ(line.Counts().dropped, counts.dropped);
  EXPECT_EQ(line.Counts().duplicated, counts.duplicated);
  EXPECT_EQ(line.Counts().corrupted, counts.corrupted);

  // Without faults every byte value goes through unchanged.
  LineDirection clean(ByteTime(1'000'000), {}, {}, kSeed);
  clean.Accept(sent, LineTime(0));
  got.clear();
  clean.TakeDue(seconds(1), got);
  EXPECT_EQ(got, sent);
}

// --- Command line ----------------------------------------------------------

ParsedOptions Parse(const std::vector<std::string>& args) {
  return ParseOptions(args);
}

TEST(LineSimOptions, TakesEachOptionInBothSpellings) {
  ParsedOptions parsed = Parse({});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->baud, 9600u);
  EXPECT_FALSE(parsed.options->aToB.Any());
  EXPECT_FALSE(parsed.options->bToA.Any());
  EXPECT_EQ(parsed.options->stallFor, LineTime(0));
  EXPECT_EQ(parsed.options->seed, 1u);
  EXPECT_TRUE(parsed.options->linkA.empty());
  EXPECT_FALSE(parsed.options->help);

  parsed = Parse({"--baud", "1000000", "--drop-rate=0.05", "--seed", "18446744073709551615", "--link", "/run/a",
                  "--link=/run/b", "--stall-every", "2.5", "--stall-for=300"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->baud, 1'000'000u);
  EXPECT_EQ(parsed.options->aToB.drop, 0.05);
  EXPECT_EQ(parsed.options->bToA.drop, 0.05);
  EXPECT_EQ(parsed.options->seed, 18446744073709551615u);
  EXPECT_EQ(parsed.options->linkA, "/run/a");
  EXPECT_EQ(parsed.options->linkB, "/run/b");
  EXPECT_EQ(parsed.options->stallEvery, milliseconds(2500));
  EXPECT_EQ(parsed.options->stallFor, milliseconds(300));

  // One direction only: -ab is A to B, -ba is B to A; the plain name sets both.
  parsed = Parse({"--bit-error-rate", "0.001", "--drop-rate-ab", "0.1", "--dup-rate-ba", "0.2"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->aToB.bitError, 0.001);
  EXPECT_EQ(parsed.options->bToA.bitError, 0.001);
  EXPECT_EQ(parsed.options->aToB.drop, 0.1);
  EXPECT_EQ(parsed.options->bToA.drop, 0.0);
  EXPECT_EQ(parsed.options->aToB.duplicate, 0.0);
  EXPECT_EQ(parsed.options->bToA.duplicate, 0.2);

  parsed = Parse({"--baud", "50", "--bit-error-rate", "0.125", "--drop-rate", "1", "--dup-rate", "0"});
  ASSERT_TRUE(parsed.options) << "the limits themselves are allowed: " << parsed.error;

  parsed = Parse({"-h"});
  ASSERT_TRUE(parsed.options);
  EXPECT_TRUE(parsed.options->help);
  for (const char* documented : {"--baud N", "--bit-error-rate R", "--drop-rate R", "--dup-rate R", "--stall-every",
                                 "--stall-for MS", "--seed N", "--link PATH", "-ab", "-ba", "A /dev/pts/N"}) {
    EXPECT_NE(HelpText().find(documented), std::string::npos) << documented;
  }
}

TEST(LineSimOptions, RefusesWhatCannotBeSimulated) {
  const struct {
    std::vector<std::string> args;
    const char* named;  // what the error must name
  } cases[] = {
      {{"--baud", "0"}, "--baud"},
      {{"--baud", "49"}, "--baud"},
      {{"--baud", "10000001"}, "--baud"},
      {{"--baud", "9600x"}, "--baud"},
      {{"--baud", "-9600"}, "--baud"},
      {{"--baud"}, "--baud"},
      {{"--drop-rate", "1.5"}, "--drop-rate"},
      {{"--drop-rate", "-0.1"}, "--drop-rate"},
      {{"--drop-rate", "nan"}, "--drop-rate"},
      {{"--drop-rate", ""}, "--drop-rate"},
      {{"--dup-rate-ab", "2"}, "--dup-rate-ab"},
      {{"--bit-error-rate", "0.2"}, "--bit-error-rate"},
      {{"--bit-error-rate-ba", "inf"}, "--bit-error-rate-ba"},
      {{"--seed", "-1"}, "--seed"},
      {{"--stall-every", "1"}, "--stall-for"},
      {{"--stall-for", "100"}, "--stall-every"},
      {{"--stall-every", "0", "--stall-for", "100"}, "--stall-every"},
      {{"--stall-every", "1", "--stall-for", "1000"}, "--stall-for"},
      {{"--link", "a", "--link", "b", "--link", "c"}, "--link"},
      {{"--drop-rate-xy", "0.1"}, "--drop-rate-xy"},
      {{"/dev/pts/3"}, "/dev/pts/3"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    EXPECT_FALSE(parsed.options) << line;
    EXPECT_NE(parsed.error.find(c.named), std::string::npos) << line << ": " << parsed.error;
  }
}

}  // namespace
}  // namespace kestrova::linesim
