// The request protocol on its own, over the scripted line on a virtual
// clock: replies assembled from pieces, the block count from the header,
// the drain after an invalid reply, the duplicated byte, verify mode, the
// wakes a host is asked for.
#include "download/QuarnRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/ScriptedLine.h"
#include "support/VirtualClock.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ScriptedLine;
using test::VirtualClock;

constexpr std::uint64_t kTickMs = 50;

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Request(std::string_view kind, int block) {
  Bytes out = Text(kind);
  out.push_back(static_cast<std::uint8_t>(block & 0xFF));
  out.push_back(static_cast<std::uint8_t>(block >> 8));
  return out;
}

// The 209-byte reply around a payload, with its additive checksum.
Bytes Reply(const Bytes& payload) {
  Bytes reply(209, 0);
  const Bytes marker = Text("QRNx\0\0");
  std::copy(marker.begin(), marker.end(), reply.begin());
  std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 200), reply.begin() + 6);
  reply[206] = 0x03;
  unsigned sum = 0;
  for (std::size_t i = 0; i < 207; ++i) sum += reply[i];
  reply[207] = static_cast<std::uint8_t>(sum);
  reply[208] = static_cast<std::uint8_t>(sum >> 8);
  return reply;
}

// An 80-byte data status header of `family` with T and D.
Bytes Header(const std::string& family, std::uint16_t t, std::uint32_t d) {
  Bytes header(80, 0);
  std::copy(family.begin(), family.end(), header.begin());
  header[54] = static_cast<std::uint8_t>(t);
  header[55] = static_cast<std::uint8_t>(t >> 8);
  for (int i = 0; i < 4; ++i) header[56 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(d >> (8 * i));
  return header;
}

Bytes Numbered(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return out;
}

class MemoryOutput final : public QuarnOutput {
 public:
  int Write(std::span<const std::uint8_t> bytes) override {
    file.insert(file.end(), bytes.begin(), bytes.end());
    return 0;
  }
  void Close() override { closed = true; }
  Bytes file;
  bool closed = false;
};

// The equipment: each request answered 10 ms after it, from its memory.
// A test may change the bytes of the n-th reply (counted from 0) and how
// they are cut and spread.
struct Equipment {
  Bytes header;
  Bytes index;
  Bytes data;
  std::function<void(int reply, Bytes& bytes)> damage;
  // Pieces of a reply and their delays after the request.
  std::function<std::vector<std::pair<Bytes, std::uint64_t>>(const Bytes& reply)> spread;
  int replies = 0;
  std::vector<Bytes> requests;
  std::vector<std::uint64_t> requestTimes;

  Bytes Payload(const Bytes& request) const {
    if (request == Text("PCreqH00")) return header;
    const int block = request[6] | request[7] << 8;
    const Bytes& source = request[5] == 'I' ? index : data;
    Bytes payload(200, 0);
    const std::size_t from = static_cast<std::size_t>(block) * 200;
    for (std::size_t i = 0; i < 200 && from + i < source.size(); ++i) payload[i] = source[from + i];
    return payload;
  }
  Bytes File() const {
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), index.begin(), index.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
  }
};

class QuarnRequestTest : public ::testing::Test {
 protected:
  void Start(QuarnRequest::Options options = {}) {
    line_.onWrite = [this](const Bytes& written) { Answer(written); };
    quarn_ = std::make_unique<QuarnRequest>(channel_, output_, clock_, options);
  }

  void Answer(const Bytes& written) {
    equipment.requests.push_back(written);
    equipment.requestTimes.push_back(clock_.now);
    if (written == Text("PCreqEnd")) return;
    Bytes reply = Reply(equipment.Payload(written));
    if (equipment.damage) equipment.damage(equipment.replies, reply);
    ++equipment.replies;
    if (equipment.spread) {
      for (const auto& [piece, after] : equipment.spread(reply)) line_.Feed(piece, clock_.now + after);
    } else {
      line_.Feed(reply, clock_.now + 10);
    }
  }

  // The host: the 50 ms timer, and OnInput when the request protocol
  // watches for bytes and some have come, or at the time it names; the
  // clock goes on a millisecond at a time.
  void Run(std::uint64_t limitMs = 600000) {
    std::uint64_t nextTick = clock_.now + kTickMs;
    const std::uint64_t end = clock_.now + limitMs;
    while (clock_.now < end && quarn_->CurrentStep() != QuarnRequest::kDone &&
           quarn_->CurrentStep() != QuarnRequest::kFailed) {
      ++clock_.now;
      if (clock_.now >= nextTick) {
        quarn_->Tick();
        nextTick = clock_.now + kTickMs;
      } else if ((quarn_->WatchInput() && line_.Waiting() > 0) ||
                 (quarn_->WakeAtMs() && *quarn_->WakeAtMs() <= clock_.now)) {
        quarn_->OnInput();
      }
    }
  }

  int RequestsFor(const Bytes& request) const {
    return static_cast<int>(std::count(equipment.requests.begin(), equipment.requests.end(), request));
  }

  VirtualClock clock_;
  ScriptedLine line_{clock_};
  LinkChannel channel_{line_, clock_};
  MemoryOutput output_;
  Equipment equipment;
  std::unique_ptr<QuarnRequest> quarn_;
};

TEST_F(QuarnRequestTest, RepliesCutAtRandomPointsMakeTheSameFile) {
  equipment.header = Header("QBX KE", 24, 450);
  equipment.index = Numbered(24, 1);
  equipment.data = Numbered(450, 7);
  const std::vector<Bytes> expected = {Text("PCreqH00"),     Request("PCreqI", 0), Request("PCreqD", 0),
                                       Request("PCreqD", 1), Request("PCreqD", 2), Text("PCreqEnd")};
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
    std::mt19937 random(seed);
    equipment.requests.clear();
    output_.file.clear();
    // One to eight pieces, cut anywhere, the last at most 400 ms after
    // the request: within the 550 ms a reply is waited for.
    equipment.spread = [&random](const Bytes& reply) {
      std::vector<std::size_t> cuts = {0, reply.size()};
      for (unsigned n = random() % 8; n > 0; --n) cuts.push_back(random() % reply.size());
      std::sort(cuts.begin(), cuts.end());
      std::vector<std::pair<Bytes, std::uint64_t>> pieces;
      std::uint64_t at = 1 + random() % 50;
      for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        pieces.emplace_back(
            Bytes(reply.begin() + static_cast<long>(cuts[i]), reply.begin() + static_cast<long>(cuts[i + 1])), at);
        at += random() % 50;
      }
      return pieces;
    };
    Start();
    Run();
    EXPECT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone) << seed;
    EXPECT_EQ(equipment.requests, expected) << seed;
    EXPECT_EQ(output_.file, equipment.File()) << seed;
    EXPECT_TRUE(output_.closed);
    EXPECT_EQ(quarn_->Retries(), 0) << seed;
  }
}

TEST_F(QuarnRequestTest, TheHeadersTAndDGiveTheBlockCountAndTheTimeLeft) {
  struct Case {
    std::string family;
    std::uint16_t t;
    std::uint32_t d;
    bool verify;
    int blocks;              // N: index blocks T/200 + 1 (data-logger families), data blocks D/200 + 1
    std::string firstBlock;  // just after the header: N blocks of 227 ms each (453 verified) to come
  };
  const std::vector<Case> cases = {
      {"QBX KE", 24, 450, false, 1 + 3, "block 1 of 4, 1 s left"},               // 908 ms
      {"QBX YF", 400, 0, false, 3 + 1, "block 1 of 4, 1 s left"},                // 908 ms
      {"Zvk KE", 0, 300, false, 2, "block 1 of 2, 1 s left"},                    // 454 ms
      {"Zvk KE", 0, 0, false, 1, "block 1 of 1, 1 s left"},                      // 227 ms
      {"QBX KE", 804, 39800, false, 5 + 200, "block 1 of 205, 47 s left"},       // 46 535 ms
      {"QBX KE", 804, 39800, true, 5 + 200, "block 1 of 205, 1 min 33 s left"},  // 92 865 ms
      {"Zvk KE", 24, 12000, false, 61, "block 1 of 61, 14 s left"},              // 13 847 ms; T unused
  };
  for (const Case& c : cases) {
    equipment = Equipment{};
    equipment.header = Header(c.family, c.t, c.d);
    equipment.index = Numbered(c.t, 3);
    equipment.data = Numbered(c.d, 5);
    output_.file.clear();
    Start(QuarnRequest::Options{c.verify});
    EXPECT_EQ(quarn_->TotalBlocks(), 0);
    EXPECT_EQ(quarn_->ProgressText(), "");
    EXPECT_LT(quarn_->ProgressFraction(), 0);
    std::string first;
    while (quarn_->CurrentStep() != QuarnRequest::kDone && clock_.now < 10000000) {
      clock_.now += kTickMs;
      quarn_->Tick();
      if (first.empty()) first = quarn_->ProgressText();
    }
    EXPECT_EQ(quarn_->TotalBlocks(), c.blocks) << c.family << " " << c.d;
    EXPECT_EQ(first, c.firstBlock) << c.family << " " << c.d;
    EXPECT_EQ(quarn_->BlocksDone(), c.blocks);
    EXPECT_EQ(quarn_->ProgressText(), "block " + std::to_string(c.blocks) + " of " + std::to_string(c.blocks));
    EXPECT_EQ(quarn_->ProgressFraction(), 1.0);
    EXPECT_EQ(output_.file.size(), 80u + (c.family == "Zvk KE" ? 0u : c.t) + c.d);
  }
}

TEST(TimeLeftText, WholeSecondsRoundedUp) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 s left"},
      {1, "1 s left"},
      {1000, "1 s left"},
      {1001, "2 s left"},
      {59000, "59 s left"},
      {59001, "1 min 00 s left"},
      {125000, "2 min 05 s left"},
      {3600000, "60 min 00 s left"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(TimeLeftText(ms), text) << ms;
}

TEST_F(QuarnRequestTest, AHostIsWokenWhenTheReplyCanBeCompleteAtTheLinesSpeed) {
  equipment.header = Header("Zvk KE", 0, 10);
  equipment.data = Numbered(10, 4);
  // The header reply: 100 bytes 120 ms after the request, the rest 400 ms
  // after it.
  equipment.spread = [](const Bytes& reply) {
    return std::vector<std::pair<Bytes, std::uint64_t>>{{Bytes(reply.begin(), reply.begin() + 100), 120},
                                                        {Bytes(reply.begin() + 100, reply.end()), 400}};
  };
  Start();
  clock_.now = 1000;
  quarn_->Tick();  // the header request
  ASSERT_EQ(quarn_->CurrentStep(), QuarnRequest::kHeaderReply);
  // 8 + 209 bytes of ten bits at 9600 baud: 226.04 ms, rounded up.
  EXPECT_FALSE(quarn_->WatchInput());
  EXPECT_EQ(quarn_->WakeAtMs(), 1227u);
  clock_.now = 1227;
  quarn_->OnInput();  // the first 100 bytes
  // The other 109 need 113.54 ms.
  EXPECT_EQ(quarn_->WakeAtMs(), 1227u + 114u);
  EXPECT_FALSE(quarn_->WatchInput());
  clock_.now = 1341;
  quarn_->OnInput();  // nothing more yet: from now on the port is watched
  EXPECT_TRUE(quarn_->WatchInput());
  EXPECT_EQ(quarn_->WakeAtMs(), std::nullopt);
  EXPECT_EQ(quarn_->CurrentStep(), QuarnRequest::kHeaderReply);
  // The rest comes: taken, and the data request goes in the same call.
  clock_.now = 1400;
  quarn_->OnInput();
  EXPECT_EQ(quarn_->CurrentStep(), QuarnRequest::kDataReply);
  EXPECT_EQ(equipment.requests.back(), Request("PCreqD", 0));
  EXPECT_EQ(equipment.requestTimes.back(), 1400u);
  EXPECT_EQ(quarn_->LastValidReplyAtMs(), 1400u);
}

TEST_F(QuarnRequestTest, WakesOnInputNeverCountAsTicks) {
  equipment.header = Header("Zvk KE", 0, 10);
  equipment.data = Numbered(10, 4);
  Start();
  line_.onWrite = [this](const Bytes& written) { equipment.requests.push_back(written); };  // silent
  quarn_->Tick();
  ASSERT_EQ(equipment.requests.size(), 1u);
  // Ten ticks, with a thousand other wakes between them: no retry yet.
  for (int tick = 0; tick < 10; ++tick) {
    for (int wake = 0; wake < 100; ++wake) quarn_->OnInput();
    clock_.now += kTickMs;
    quarn_->Tick();
  }
  EXPECT_EQ(quarn_->Retries(), 0);
  EXPECT_EQ(equipment.requests.size(), 1u);
  // The eleventh tick gives up on the reply; the request goes on the next.
  clock_.now += kTickMs;
  quarn_->Tick();
  EXPECT_EQ(quarn_->Retries(), 1);
  EXPECT_EQ(quarn_->CurrentStep(), QuarnRequest::kHeaderRequest);
  quarn_->OnInput();
  EXPECT_EQ(equipment.requests.size(), 1u);
  clock_.now += kTickMs;
  quarn_->Tick();
  EXPECT_EQ(equipment.requests, (std::vector<Bytes>{Text("PCreqH00"), Text("PCreqH00")}));
  EXPECT_EQ(quarn_->StatusText(), "Waiting for Quarn(tm) System... (1)");
}

TEST_F(QuarnRequestTest, AnInvalidReplyIsFollowedByQuietBeforeTheRequestGoesAgain) {
  equipment.header = Header("Zvk KE", 0, 300);
  equipment.data = Numbered(300, 4);
  std::vector<std::uint64_t> noiseAt;
  // Data block 0's first reply: a wrong checksum, and bytes after it, each
  // within 30 ms of the one before.
  equipment.damage = [](int reply, Bytes& bytes) {
    if (reply == 1) bytes[207] ^= 0x40;
  };
  equipment.spread = [this, &noiseAt](const Bytes& reply) {
    std::vector<std::pair<Bytes, std::uint64_t>> pieces = {{reply, 10}};
    if (equipment.replies == 2) {
      for (const std::uint64_t after : {40u, 70u, 100u, 130u}) {
        pieces.push_back({Bytes{0x55}, after});
        noiseAt.push_back(clock_.now + after);
      }
    }
    return pieces;
  };
  Start();
  Run();
  ASSERT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone);
  ASSERT_EQ(noiseAt.size(), 4u);
  // Block 0 twice, the second time only once the noise had stopped for
  // 40 ms (it is seen at the latest 40 ms after it came).
  ASSERT_EQ(RequestsFor(Request("PCreqD", 0)), 2);
  const std::uint64_t again = equipment.requestTimes[2];
  EXPECT_EQ(equipment.requests[2], Request("PCreqD", 0));
  EXPECT_GE(again, noiseAt.back() + QuarnRequest::kQuietMs);
  EXPECT_LE(again, noiseAt.back() + 2 * QuarnRequest::kQuietMs);
  // An invalid reply is no time-out: the retry count stays.
  EXPECT_EQ(quarn_->Retries(), 0);
  EXPECT_EQ(output_.file, equipment.File());
}

TEST_F(QuarnRequestTest, ADuplicatedByteCostsOneRequestAgain) {
  struct Case {
    std::size_t doubled;  // which byte of data block 1's reply the line doubles
    int block1Requests;
    int block2Requests;
  };
  // Inside the reply the reply is invalid and its last byte is left over;
  // the checksum's last byte doubled leaves a valid reply and makes the
  // next one invalid.
  const std::vector<Case> cases = {{0, 2, 1}, {100, 2, 1}, {207, 2, 1}, {208, 1, 2}};
  for (const Case& c : cases) {
    equipment = Equipment{};
    equipment.header = Header("Zvk KE", 0, 700);
    equipment.data = Numbered(700, 9);
    output_.file.clear();
    equipment.damage = [c](int reply, Bytes& bytes) {
      if (reply == 2) bytes.insert(bytes.begin() + static_cast<long>(c.doubled), bytes[c.doubled]);
    };
    Start();
    Run();
    ASSERT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone) << c.doubled;
    EXPECT_EQ(RequestsFor(Request("PCreqD", 0)), 1) << c.doubled;
    EXPECT_EQ(RequestsFor(Request("PCreqD", 1)), c.block1Requests) << c.doubled;
    EXPECT_EQ(RequestsFor(Request("PCreqD", 2)), c.block2Requests) << c.doubled;
    EXPECT_EQ(RequestsFor(Request("PCreqD", 3)), 1) << c.doubled;
    EXPECT_EQ(output_.file, equipment.File()) << c.doubled;
  }
}

TEST_F(QuarnRequestTest, ALateReplyAndItsTwinAreNotTakenForTheNextBlock) {
  struct Case {
    std::uint64_t stallMs;  // how long the line holds data block 1's replies
    int block1Requests;     // asked again after every 550 ms unanswered
  };
  // Whatever was answered while the line stood still comes after it, the
  // replies one after the other at the line's speed (227 ms each).
  const std::vector<Case> cases = {{800, 2}, {1500, 3}, {2100, 4}};
  for (const Case& c : cases) {
    equipment = Equipment{};
    equipment.header = Header("Zvk KE", 0, 900);
    equipment.data = Numbered(900, 11);
    output_.file.clear();
    std::uint64_t stallEnd = 0;
    std::uint64_t queuedUntil = 0;
    equipment.spread = [&](const Bytes& reply) {
      std::uint64_t at = clock_.now + 10;
      // The third reply (counted when it is made): data block 1's first.
      if (equipment.replies == 3) stallEnd = clock_.now + c.stallMs;
      if (clock_.now < stallEnd) at = std::max(stallEnd, queuedUntil);
      queuedUntil = at + 227;
      return std::vector<std::pair<Bytes, std::uint64_t>>{{reply, at - clock_.now}};
    };
    Start();
    Run();
    ASSERT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone) << c.stallMs;
    EXPECT_EQ(RequestsFor(Request("PCreqD", 1)), c.block1Requests) << c.stallMs;
    // Every block in its place: no copy of block 1 taken for block 2.
    EXPECT_EQ(output_.file, equipment.File()) << c.stallMs;
    EXPECT_EQ(RequestsFor(Request("PCreqD", 2)), 1) << c.stallMs;
  }
}

// Two flips of the same bit weight in opposite directions: the sum, and
// so the checksum, stays right.
void FlipPair(Bytes& reply) {
  reply[6 + 10] ^= 0x08;  // payload bytes 10 and 11 are 0x4B and 0x52 (seed 5, step 7): 0x43 and 0x5A
  reply[6 + 11] ^= 0x08;
}

TEST_F(QuarnRequestTest, AReplyDamagedBehindAMatchingChecksumIsCaughtOnlyInVerifyMode) {
  struct Case {
    bool verify;
    int damagedReply;  // counted from 0; -1 none
    int block0Requests;
    bool fileRight;
  };
  // Replies: 0 (and 1, verified) the header, then data block 0.
  const std::vector<Case> cases = {
      {false, -1, 1, true}, {false, 1, 1, false},  // taken as it came
      {true, -1, 2, true},                         // asked twice, both agree
      {true, 2, 3, true},                          // first damaged: the 2nd and 3rd agree
      {true, 3, 3, true},                          // second damaged: the 3rd agrees with the 1st
  };
  for (const Case& c : cases) {
    equipment = Equipment{};
    equipment.header = Header("Zvk KE", 0, 150);
    equipment.data = Numbered(150, 5);
    ASSERT_EQ(equipment.data[10], 0x4B);
    ASSERT_EQ(equipment.data[11], 0x52);
    output_.file.clear();
    equipment.damage = [c](int reply, Bytes& bytes) {
      if (reply == c.damagedReply) {
        const Bytes before = bytes;
        FlipPair(bytes);
        ASSERT_EQ(Reply(Bytes(bytes.begin() + 6, bytes.begin() + 206)), bytes);  // the checksum still matches
        ASSERT_NE(before, bytes);
      }
    };
    Start(QuarnRequest::Options{c.verify});
    Run();
    ASSERT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone);
    EXPECT_EQ(RequestsFor(Text("PCreqH00")), c.verify ? 2 : 1);
    EXPECT_EQ(RequestsFor(Request("PCreqD", 0)), c.block0Requests) << c.verify << c.damagedReply;
    EXPECT_EQ(output_.file == equipment.File(), c.fileRight) << c.verify << c.damagedReply;
    EXPECT_EQ(quarn_->Retries(), 0);
  }
}

TEST_F(QuarnRequestTest, VerifyModeAsksUntilTwoRepliesAgree) {
  // Every reply of data block 0 differs from all before it for the first
  // five; the sixth repeats the fifth.
  equipment.header = Header("Zvk KE", 0, 150);
  equipment.data = Numbered(150, 5);
  int block0 = 0;
  equipment.damage = [&block0](int reply, Bytes& bytes) {
    if (reply < 2) return;  // the header's two replies stay
    if (++block0 <= 4) {
      // Payload byte 0 up and byte 1 down by `block0`: checksum unchanged.
      bytes[6] = static_cast<std::uint8_t>(bytes[6] + block0);
      bytes[7] = static_cast<std::uint8_t>(bytes[7] - block0);
    }
  };
  Start(QuarnRequest::Options{true});
  Run();
  ASSERT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone);
  // Four replies that differ, then two right ones that agree.
  EXPECT_EQ(RequestsFor(Request("PCreqD", 0)), 6);
  EXPECT_EQ(output_.file, equipment.File());
}

TEST_F(QuarnRequestTest, GarbageIsNoValidReply) {
  equipment.header = Header("Zvk KE", 0, 10);
  equipment.data = Numbered(10, 4);
  equipment.damage = [](int, Bytes& bytes) { bytes[100] ^= 0xFF; };  // every reply invalid
  Start();
  const std::uint64_t start = clock_.now;
  Run(20000);
  EXPECT_LE(quarn_->CurrentStep(), QuarnRequest::kHeaderReply);  // still at the header
  EXPECT_GT(equipment.requests.size(), 20u);                     // bytes keep coming...
  EXPECT_EQ(quarn_->LastValidReplyAtMs(), start);                // ...but none of them makes a valid reply
  equipment.damage = nullptr;
  Run(2000);
  EXPECT_GT(quarn_->LastValidReplyAtMs(), start + 20000);
  EXPECT_EQ(quarn_->CurrentStep(), QuarnRequest::kDone);
}

}  // namespace
}  // namespace kestrova
