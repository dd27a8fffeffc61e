// The request protocol simulator's pure parts: the request parser, the
// reply form and its checksum, the memory image cut into blocks, the fault
// schedule, the responder and the transmitter on a virtual clock. Every
// expected byte and sum below is worked out by hand from the protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "quarn-sim/FaultSchedule.h"
#include "quarn-sim/Options.h"
#include "quarn-sim/QuarnImage.h"
#include "quarn-sim/Reply.h"
#include "quarn-sim/Request.h"
#include "quarn-sim/Responder.h"
#include "quarn-sim/Transmitter.h"

namespace kestrova::quarnsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// Copies by the string's own length, so zero bytes inside it survive. That holds only if the
// string was built with an explicit length, as in std::string("PCreqD\x00\x00", 8); a bare literal
// would end at its first zero.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// --- Requests ------------------------------------------------------------

const Request kHeader{RequestKind::Header, 0};
const Request kEnd{RequestKind::End, 0};
Request Index(std::uint16_t block) {
  return {RequestKind::IndexBlock, block};
}
Request Data(std::uint16_t block) {
  return {RequestKind::DataBlock, block};
}

TEST(QuarnSimRequests, EachFormAndEachWayOfGarbage) {
  const struct {
    std::string bytes;
    std::vector<Request> requests;
    // Bytes the parser has given up on. The start of a possible request is held and not counted:
    // "noisePCr" skips the 5 bytes of "noise" and keeps "PCr", while "PCreqH01" is complete but no
    // request, so all 8 of its bytes are skipped.
    std::uint64_t skipped;
  } cases[] = {
      {"PCreqH00", {kHeader}, 0},
      {std::string("PCreqI\x05\x01", 8), {Index(0x0105)}, 0},  // block 261, low byte first
      {std::string("PCreqD\xFF\xFF", 8), {Data(65535)}, 0},
      {std::string("PCreqD\x00\x00", 8), {Data(0)}, 0},
      {"PCreqEnd", {kEnd}, 0},
      {std::string("PCreqH00PCreqI\x00\x00PCreqEnd", 24), {kHeader, Index(0), kEnd}, 0},
      // Noise before a request is skipped, however much of it.
      {"xyzPCreqH00", {kHeader}, 3},
      {std::string(1000, '\x55') + "PCreqEnd", {kEnd}, 1000},
      // A broken prefix, and a prefix with a tail that is no request: the
      // search goes on one byte after its start and finds the real one.
      {"PCrePCreqEnd", {kEnd}, 4},
      {"PCreqH0PCreqH00", {kHeader}, 7},
      {std::string("PCreqX123PCreqD\x02\x00", 17), {Data(2)}, 9},
      {std::string("PCreqE\x00\x00", 8), {}, 8},
      {"PCreqH01", {}, 8},
      {"pcreqH00", {}, 8},
      // Incomplete: kept, nothing skipped yet.
      {std::string("PCreqD\x01", 7), {}, 0},
      {"noisePCr", {}, 5},
  };
  // Each case gets a new parser, because both the held bytes and the skipped total carry over from
  // one Feed to the next.
  for (const auto& c : cases) {
    RequestParser parser;
    const Bytes bytes = Text(c.bytes);
    EXPECT_EQ(parser.Feed(bytes), c.requests) << c.bytes;
    EXPECT_EQ(parser.SkippedBytes(), c.skipped) << c.bytes;
  }
}

// A stream of requests and noise, fed whole, one byte at a time and cut at
// seeded points: the same requests come out each way.
TEST(QuarnSimRequests, ARequestCutAcrossReadsIsTheSame) {
  // The parts that contain a zero byte are built with an explicit length, otherwise the request
  // would lose its block number. The noise is 7 bytes after the header request, then "PCre" (4)
  // and "PCreqX" (6), so 17 bytes in all belong to no request. Both broken prefixes stand directly
  // before a real request, which must not be lost with them.
  const Bytes stream =
      Text(std::string("PCreqH00") + "\x01\x02noise" + std::string("PCreqI\x00\x00", 8) + "PCre" +
           std::string("PCreqD\x03\x00", 8) + "PCreqX" + std::string("PCreqD\xC8\x00", 8) + "PCreqEnd");
  const std::vector<Request> expected = {kHeader, Index(0), Data(3), Data(200), kEnd};

  RequestParser whole;
  EXPECT_EQ(whole.Feed(stream), expected);

  RequestParser bytewise;
  std::vector<Request> got;
  for (const std::uint8_t byte : stream) {
    // The span covers a loop variable that is gone on the next turn, so the parser has to keep a
    // partial request itself and cannot point back into its input.
    for (const Request& r : bytewise.Feed(std::span<const std::uint8_t>(&byte, 1))) got.push_back(r);
  }
  EXPECT_EQ(got, expected);
  // Compared with the other parser and not with a number: how the stream is cut must not change
  // what counts as noise.
  EXPECT_EQ(bytewise.SkippedBytes(), whole.SkippedBytes());

  // A fixed start makes the cuts the same on each run of the test, so a failure can be repeated.
  // The state is not reset between the 50 rounds, so the rounds go on through the sequence and do
  // not repeat one set of cuts.
  std::uint64_t state = 12345;
  for (int run = 0; run < 50; ++run) {
    RequestParser cut;
    got.clear();
    std::size_t at = 0;
    while (at < stream.size()) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Gives 1 to 11 bytes, capped at what is left so that subspan stays inside the stream. At
      // least 1 keeps the loop moving, and since a request is 8 bytes, a read may end inside one
      // or hold the end of one and the start of the next. The high bits are used because the low
      // bits of such a generator repeat quickly.
      const std::size_t length = std::min<std::size_t>(1 + (state >> 33) % 11, stream.size() - at);
      for (const Request& r : cut.Feed(std::span<const std::uint8_t>(stream).subspan(at, length))) got.push_back(r);
      at += length;
    }
    EXPECT_EQ(got, expected) << "run " << run;
  }
}

// --- Replies -------------------------------------------------------------

Payload Filled(std::uint8_t value) {
  Payload payload;
  payload.fill(value);
  return payload;
}

Payload Counting() {
  Payload payload;
  // The payload is 200 bytes, so the values run from 0 to 199 and fit a byte without wrapping.
  std::iota(payload.begin(), payload.end(), std::uint8_t{0});
  return payload;
}

TEST(QuarnSimReplies, FormAndChecksumOfHandWorkedReplies) {
  // "QRN" = 0x51 + 0x52 + 0x4E = 241; 'H' 72, 'I' 73, 'D' 68; byte 206 is 3.
  const struct {
    const char* what;
    Request request;
    Payload payload;
    std::array<std::uint8_t, 6> head;
    // Sixteen bits are enough without wrapping: even 207 bytes of 0xFF add up to only 52,785.
    std::uint16_t sum;
  } cases[] = {
      // 241 + 73 + 1 + 0 + 0 + 3 = 318 = 0x013E
      {"index block 1 of zeros", Index(1), Filled(0), {'Q', 'R', 'N', 'I', 0x01, 0x00}, 0x013E},
      // 241 + 68 + 0x02 + 0x01 + 200 x 255 + 3 = 51,315 = 0xC873
      {"data block 258 of 0xFF", Data(0x0102), Filled(0xFF), {'Q', 'R', 'N', 'D', 0x02, 0x01}, 0xC873},
      // 241 + 72 + (0 + 1 + ... + 199 = 19,900) + 3 = 20,216 = 0x4EF8
      {"header counting 0 to 199", kHeader, Counting(), {'Q', 'R', 'N', 'H', 0x00, 0x00}, 0x4EF8},
  };
  for (const auto& c : cases) {
    const Reply reply = BuildReply(c.request, c.payload);
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), reply.begin())) << c.what;
    EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), reply.begin() + 6)) << c.what;
    EXPECT_EQ(reply[206], 0x03) << c.what;
    // The sum goes out low byte first: 0xC873 puts 0x73 at offset 207 and 0xC8 at offset 208.
    EXPECT_EQ(reply[207], c.sum & 0xFF) << c.what;
    EXPECT_EQ(reply[208], c.sum >> 8) << c.what;
    // ReplySum adds up the bytes again and does not read the field, so this checks it against the
    // same hand-worked value as the two stored bytes.
    EXPECT_EQ(ReplySum(reply), c.sum) << c.what;
  }
}

TEST(QuarnSimReplies, TheSumCoversBytes0To206Only) {
  Reply reply = BuildReply(Index(1), Filled(0));
  // Neither value may change the result, which stays 318. The changes below build on each other,
  // so each expected sum starts from the one before it.
  reply[207] = 0xAA;
  reply[208] = 0x55;
  EXPECT_EQ(ReplySum(reply), 0x013E);
  reply[0] = 0;  // 'Q' gone: 318 - 81 = 237
  EXPECT_EQ(ReplySum(reply), 237);
  reply[206] = 0xFF;  // 237 - 3 + 255 = 489
  EXPECT_EQ(ReplySum(reply), 489);
}

// --- The memory image ----------------------------------------------------

// A "data.qn" of `length` bytes whose header declares T and D. Every byte
// holds its offset times 7 plus 3 (mod 256), except the size fields, so a
// byte served from the wrong place is seen.
Bytes DataFile(std::uint16_t t, std::uint32_t d, std::size_t length) {
  Bytes file(length);
  for (std::size_t i = 0; i < length; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // T takes offsets 54 and 55 and D offsets 56 to 59, low byte first: D = 450 = 0x01C2 is stored
  // as C2 01 00 00.
  const std::uint8_t sizes[6] = {static_cast<std::uint8_t>(t),       static_cast<std::uint8_t>(t >> 8),
                                 static_cast<std::uint8_t>(d),       static_cast<std::uint8_t>(d >> 8),
                                 static_cast<std::uint8_t>(d >> 16), static_cast<std::uint8_t>(d >> 24)};
  // The length check lets a file end inside the size fields. With 58 bytes only offsets 54 to 57
  // are written, which is T and the low half of D; an empty file gets nothing.
  for (std::size_t i = 0; i < 6 && 54 + i < length; ++i) file[54 + i] = sizes[i];
  return file;
}

enum class Section { Header, Index, Data };

TEST(QuarnSimImage, BlocksAreTwoHundredByteSlicesPaddedWithZeros) {
  // Each case: the block's expected payload is the file's bytes from
  // `from`, `count` of them, then zeros.
  const struct {
    const char* what;
    std::uint16_t t;
    std::uint32_t d;
    // Set apart from 80 + T + D on purpose: shorter gives a cut file, longer a file with bytes
    // that belong to no block.
    std::size_t fileLength;
    Section section;
    std::uint16_t block;
    // Index block n starts at 80 + 200n and data block n at 80 + T + 200n. For T = 24 and D = 450,
    // data block 2 starts at 80 + 24 + 400 = 504 and has 450 - 400 = 50 bytes left. Where count is
    // 0, the offset has no meaning and is given as 0.
    std::size_t from;
    std::size_t count;
  } cases[] = {
      {"header: 80 bytes, then zeros", 24, 450, 554, Section::Header, 0, 0, 80},
      {"T = 24: one index block", 24, 450, 554, Section::Index, 0, 80, 24},
      {"T = 24: block 1 is zeros", 24, 450, 554, Section::Index, 1, 0, 0},
      {"D = 450: block 0", 24, 450, 554, Section::Data, 0, 104, 200},
      {"D = 450: block 1", 24, 450, 554, Section::Data, 1, 304, 200},
      {"D = 450: block 2, 50 bytes", 24, 450, 554, Section::Data, 2, 504, 50},
      {"D = 450: block 3, past the last", 24, 450, 554, Section::Data, 3, 0, 0},
      {"D = 450: the last block number", 24, 450, 554, Section::Data, 65535, 0, 0},
      {"T = 400: block 1", 400, 0, 480, Section::Index, 1, 280, 200},
      {"T = 400: block 2 all zeros", 400, 0, 480, Section::Index, 2, 0, 0},
      {"D = 400: block 1", 0, 400, 480, Section::Data, 1, 280, 200},
      {"D = 400: block 2 all zeros, more file or not", 0, 400, 900, Section::Data, 2, 0, 0},
      {"D = 0: block 0 is zeros", 16, 0, 96, Section::Data, 0, 0, 0},
      {"bytes past 80 + T + D are not served", 24, 450, 800, Section::Data, 2, 504, 50},
      {"a file cut in block 1: what is there", 24, 450, 404, Section::Data, 1, 304, 100},
      {"a file cut before block 2", 24, 450, 404, Section::Data, 2, 0, 0},
      {"a file cut in the index", 24, 450, 90, Section::Index, 0, 80, 10},
      {"a file cut in the header", 24, 450, 70, Section::Header, 0, 0, 70},
  };
  for (const auto& c : cases) {
    const Bytes file = DataFile(c.t, c.d, c.fileLength);
    const QuarnImage image(file);
    const Payload payload = c.section == Section::Header  ? image.HeaderPayload()
                            : c.section == Section::Index ? image.IndexBlock(c.block)
                                                          : image.DataBlock(c.block);
    // Zeroed first, so the comparison covers the padding after the copied bytes as well as the
    // bytes themselves.
    Payload expected{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(c.from), c.count, expected.begin());
    EXPECT_EQ(payload, expected) << c.what;
  }
}

TEST(QuarnSimImage, SizesComeFromTheHeaderAndAShortFileIsMissingTheRest) {
  const struct {
    const char* what;
    Bytes file;
    std::uint16_t t;
    std::uint32_t d;
    // How far the file falls short of 80 + T + D, and 0 when it is as long or longer: 80 + 24 +
    // 450 - 404 = 150. It is wider than D because the total can pass 32 bits. Size bytes that are
    // cut off read as zero, so an empty file is short of just the 80 header bytes.
    std::uint64_t missing;
  } cases[] = {
      {"whole", DataFile(24, 450, 554), 24, 450, 0},
      {"longer than whole", DataFile(24, 450, 600), 24, 450, 0},
      {"150 bytes short", DataFile(24, 450, 404), 24, 450, 150},
      {"a 32-bit D", DataFile(0, 0x01020304, 80), 0, 0x01020304, 0x01020304},
      // Cut inside D: its first two bytes (0x04, 0x03) only.
      {"cut inside D", DataFile(0, 0x01020304, 58), 0, 0x0304, 80 + 0x0304 - 58},
      {"empty", {}, 0, 0, 80},
  };
  for (const auto& c : cases) {
    const QuarnImage image(c.file);
    EXPECT_EQ(image.IndexSize(), c.t) << c.what;
    EXPECT_EQ(image.DataSize(), c.d) << c.what;
    EXPECT_EQ(image.MissingBytes(), c.missing) << c.what;
  }
}

// --- Faults --------------------------------------------------------------

Reply SomeReply(std::uint16_t block) {
  // The block number makes the replies of a series differ in bytes 4 and 5 and in the sum, so a
  // reply that is swapped or repeated shows.
  return BuildReply(Data(block), Counting());
}

std::vector<std::vector<Piece>> ShapeReplies(FaultSchedule& schedule, int count) {
  std::vector<std::vector<Piece>> shaped;
  // The schedule counts the replies it shapes, so they must pass through in order. The reply at
  // index i carries block i + 1, which on a new schedule is also its number in that count.
  for (int i = 1; i <= count; ++i) shaped.push_back(schedule.Shape(SomeReply(static_cast<std::uint16_t>(i))));
  return shaped;
}

Bytes Joined(const std::vector<Piece>& pieces) {
  Bytes bytes;
  // The gaps are dropped; what is left is the byte sequence a receiver would see, however it was
  // cut.
  for (const Piece& piece : pieces) bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
  return bytes;
}

Bytes AsBytes(const Reply& reply) {
  return Bytes(reply.begin(), reply.end());
}

TEST(QuarnSimFaults, WithoutFaultsEveryReplyGoesWholeAndAtOnce) {
  FaultSchedule schedule(FaultOptions{});
  // Each call stands for one request and moves the schedule's request count on, so it must be made
  // exactly once per request.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(schedule.SilenceNext());
  const auto shaped = ShapeReplies(schedule, 20);
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    ASSERT_EQ(shaped[i].size(), 1u);
    EXPECT_EQ(shaped[i][0].gapBefore, milliseconds(0));
    EXPECT_EQ(shaped[i][0].bytes, AsBytes(SomeReply(static_cast<std::uint16_t>(i + 1))));
  }
  const FaultCounts& counts = schedule.Counts();
  EXPECT_EQ(counts.silenced + counts.badChecksums + counts.droppedBytes + counts.piecedReplies, 0u);
}

TEST(QuarnSimFaults, EveryNthReplyOrRequestIsHit) {
  FaultOptions options;
  options.badChecksumEvery = 3;
  options.dropByteEvery = 4;
  options.silentEvery = 5;
  options.seed = 77;
  FaultSchedule schedule(options);
  for (int request = 1; request <= 12; ++request) {
    // Requests and replies are counted apart. These 12 calls hit requests 5 and 10, and the
    // replies shaped afterwards still start their own count at 1.
    EXPECT_EQ(schedule.SilenceNext(), request % 5 == 0) << "request " << request;
  }
  const auto shaped = ShapeReplies(schedule, 12);
  for (int n = 1; n <= 12; ++n) {
    const Bytes sent = Joined(shaped[static_cast<std::size_t>(n - 1)]);
    Bytes reply = AsBytes(SomeReply(static_cast<std::uint16_t>(n)));
    // Replies 3, 6, 9 and 12 get a wrong sum and 4, 8 and 12 lose a byte, so reply 12 has both
    // faults at once.
    const bool badSum = n % 3 == 0;
    const bool dropped = n % 4 == 0;
    if (dropped) {
      // One byte fewer; the rest in order, so the byte lost is the first
      // place where the two differ (or the last byte).
      ASSERT_EQ(sent.size(), 208u) << "reply " << n;
      // If the lost byte had an equal neighbour, the search may stop at that one instead, but
      // erasing either leaves the same bytes. Bytes 5 and 6 are such a pair, both 0: the high byte
      // of the block and the first payload byte. If all 208 bytes match, the index ends at 208,
      // the last byte of the full reply.
      std::size_t lost = 0;
      while (lost < sent.size() && sent[lost] == reply[lost]) ++lost;
      reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(lost));
      // Only reply 12 comes this way. Leaving out the last two of its 208 bytes still compares
      // 206, so the order of the rest is checked.
      if (badSum) {
        // The checksum is wrong besides: compare all but its bytes.
        EXPECT_TRUE(std::equal(sent.begin(), sent.end() - 2, reply.begin())) << "reply " << n;
      } else {
        EXPECT_EQ(sent, reply) << "reply " << n;
      }
      // The checks below read fixed offsets up to 208, which a shortened reply does not have.
      continue;
    }
    // Must stop the test on failure: the lines below index bytes 207 and 208 and build a span of
    // fixed size 209 over the data.
    ASSERT_EQ(sent.size(), 209u) << "reply " << n;
    // Bytes 0 to 206 must be intact for a wrong sum too; that fault may touch only the two bytes
    // of the field.
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 207, reply.begin())) << "reply " << n;
    const auto field = static_cast<std::uint16_t>(sent[207] | sent[208] << 8);
    const std::uint16_t sum = ReplySum(std::span<const std::uint8_t, 209>(sent.data(), 209));
    EXPECT_EQ(field != sum, badSum) << "reply " << n;
  }
  // Requests 5 and 10; replies 3, 6, 9 and 12; replies 4, 8 and 12. Reply 12 is counted under both
  // of its faults.
  EXPECT_EQ(schedule.Counts().silenced, 2u);
  EXPECT_EQ(schedule.Counts().badChecksums, 4u);
  EXPECT_EQ(schedule.Counts().droppedBytes, 3u);
}

TEST(QuarnSimFaults, PiecesRebuildTheReplyWithGapsInsideTheRetryTime) {
  FaultOptions options;
  options.pieces = true;
  std::set<std::size_t> pieceCounts;
  // Twenty seeds with ten replies each give 200 cuts, enough for each allowed number of pieces to
  // turn up. A new schedule per seed also keeps its count of cut replies at 10.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    options.seed = seed;
    FaultSchedule schedule(options);
    const auto shaped = ShapeReplies(schedule, 10);
    for (std::size_t i = 0; i < shaped.size(); ++i) {
      const std::vector<Piece>& pieces = shaped[i];
      ASSERT_GE(pieces.size(), 2u);
      ASSERT_LE(pieces.size(), 4u);
      pieceCounts.insert(pieces.size());
      EXPECT_EQ(Joined(pieces), AsBytes(SomeReply(static_cast<std::uint16_t>(i + 1))));
      EXPECT_EQ(pieces[0].gapBefore, milliseconds(0)) << "the first piece answers the request at once";
      milliseconds total{0};
      for (std::size_t p = 1; p < pieces.size(); ++p) {
        EXPECT_FALSE(pieces[p].bytes.empty());
        EXPECT_GE(pieces[p].gapBefore, milliseconds(5));
        EXPECT_LE(pieces[p].gapBefore, milliseconds(100));
        total += pieces[p].gapBefore;
      }
      // A limit of its own: with four pieces, three gaps of up to 100 ms each could otherwise add
      // up to 300 ms.
      EXPECT_LE(total, milliseconds(200)) << "seed " << seed << " reply " << i + 1;
    }
    EXPECT_EQ(schedule.Counts().piecedReplies, 10u);
  }
  // Equality works both ways: no other number of pieces occurs, and 2, 3 and 4 each occur at least
  // once.
  EXPECT_EQ(pieceCounts, (std::set<std::size_t>{2, 3, 4}));
}

TEST(QuarnSimFaults, TheSeedDecidesTheDetailsAndOnlyThem) {
  FaultOptions options;
  options.pieces = true;
  // With a byte lost from every reply, all 20 replies show a choice made from the seed.
  options.dropByteEvery = 1;
  options.seed = 5;
  FaultSchedule first(options);
  FaultSchedule again(options);
  const auto shapedFirst = ShapeReplies(first, 20);
  const auto shapedAgain = ShapeReplies(again, 20);
  for (std::size_t i = 0; i < shapedFirst.size(); ++i) {
    ASSERT_EQ(shapedFirst[i].size(), shapedAgain[i].size());
    for (std::size_t p = 0; p < shapedFirst[i].size(); ++p) {
      EXPECT_EQ(shapedFirst[i][p].bytes, shapedAgain[i][p].bytes);
      EXPECT_EQ(shapedFirst[i][p].gapBefore, shapedAgain[i][p].gapBefore);
    }
  }

  options.seed = 6;
  FaultSchedule other(options);
  const auto shapedOther = ShapeReplies(other, 20);
  int differing = 0;
  // Joining first leaves out where the pieces were cut, so only the bytes count. Two seeds may
  // pick the same byte for some replies by chance, so more than half must differ, not all 20.
  for (std::size_t i = 0; i < shapedFirst.size(); ++i) differing += Joined(shapedFirst[i]) != Joined(shapedOther[i]);
  EXPECT_GT(differing, 10) << "another seed drops other bytes";

  // Switching another fault on leaves the bytes dropped where they were.
  options.seed = 5;
  // Replies 2, 4, 6 and so on now have a wrong sum as well. The comparison below leaves out the
  // last two bytes, where that shows; a difference earlier on would mean that the new fault had
  // shifted the choice of the lost byte or of its place.
  options.badChecksumEvery = 2;
  FaultSchedule withBadSums(options);
  const auto shapedWith = ShapeReplies(withBadSums, 20);
  for (std::size_t i = 0; i < shapedFirst.size(); ++i) {
    const Bytes a = Joined(shapedFirst[i]);
    const Bytes b = Joined(shapedWith[i]);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end() - 2, b.begin())) << "reply " << i + 1;
  }
}

// --- Responder -----------------------------------------------------------

// The reply's bytes, checked for the form: 209 bytes, the sum right.
Reply WholeReply(const Responder::Answer& answer) {
  const Bytes bytes = Joined(answer.pieces);
  Reply reply{};
  EXPECT_EQ(bytes.size(), kReplySize);
  // The size check above does not stop the function, since a fatal assertion is only allowed in
  // one that returns void. The copy is therefore capped at the bytes present, and a short answer
  // leaves zeros behind them.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kReplySize), reply.begin());
  EXPECT_EQ(reply[207] | reply[208] << 8, ReplySum(reply));
  return reply;
}

Payload PayloadOf(const Reply& reply) {
  Payload payload{};
  // The payload lies between the 6 head bytes and the 0x03 at offset 206.
  std::copy_n(reply.begin() + 6, 200, payload.begin());
  return payload;
}

TEST(QuarnSimResponder, AnswersEachRequestFromTheImageAndEndsAtTheEnd) {
  const Bytes file = DataFile(24, 450, 554);
  const QuarnImage image(file);
  FaultSchedule faults(FaultOptions{});
  Responder responder(image, faults, false);

  const struct {
    Request request;
    char letter;
    std::size_t from;
    std::size_t count;
  } cases[] = {
      {kHeader, 'H', 0, 80},    {Index(0), 'I', 80, 24}, {Data(0), 'D', 104, 200},
      {Data(1), 'D', 304, 200}, {Data(2), 'D', 504, 50}, {Data(9), 'D', 0, 0},
  };
  // One responder takes the whole transfer in order, so the counts checked at the end add up over
  // the cases.
  for (const auto& c : cases) {
    const Responder::Answer answer = responder.Take(c.request);
    EXPECT_FALSE(answer.ended);
    const Reply reply = WholeReply(answer);
    EXPECT_EQ(reply[3], c.letter);
    // The reply repeats the block number asked for, low byte first, even for block 9, which lies
    // past the data and is answered with zeros.
    EXPECT_EQ(reply[4] | reply[5] << 8, c.request.block);
    Payload expected{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(c.from), c.count, expected.begin());
    EXPECT_EQ(PayloadOf(reply), expected) << c.letter << c.request.block;
  }
  const Responder::Answer end = responder.Take(kEnd);
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(end.pieces.empty()) << "the end request gets no reply";
  const RequestCounts& counts = responder.Counts();
  EXPECT_EQ(counts.header, 1u);
  EXPECT_EQ(counts.index, 1u);
  // Includes block 9. The end request is counted but not answered, so 7 requests make 6 replies.
  EXPECT_EQ(counts.data, 4u);
  EXPECT_EQ(counts.end, 1u);
  EXPECT_EQ(counts.replies, 6u);
}

TEST(QuarnSimResponder, ASilencedRequestIsAnsweredWhenSentAgain) {
  const QuarnImage image(DataFile(24, 450, 554));
  FaultOptions options;
  // The header is request 1 and is answered, the first index request is number 2 and is silenced,
  // and the same request sent again is number 3 and gets through. A silenced request still counts
  // under its kind, hence 2 index requests but only 2 replies in all.
  options.silentEvery = 2;
  FaultSchedule faults(options);
  Responder responder(image, faults, false);
  EXPECT_FALSE(responder.Take(kHeader).pieces.empty());
  EXPECT_TRUE(responder.Take(Index(0)).pieces.empty());
  EXPECT_EQ(WholeReply(responder.Take(Index(0)))[3], 'I');
  EXPECT_EQ(responder.Counts().index, 2u);
  EXPECT_EQ(responder.Counts().replies, 2u);
}

TEST(QuarnSimResponder, ServedAgainOnlyFromTheNextHeaderRequest) {
  const QuarnImage image(DataFile(24, 450, 554));
  FaultSchedule faults(FaultOptions{});
  // With true, the end request closes the transfer but not the service: a header request
  // afterwards opens a new one, and until then blocks get no answer.
  Responder responder(image, faults, true);
  EXPECT_FALSE(responder.Take(kHeader).pieces.empty());
  EXPECT_TRUE(responder.Take(kEnd).ended);
  EXPECT_TRUE(responder.Take(Data(0)).pieces.empty()) << "a block between transfers belongs to none";
  EXPECT_EQ(WholeReply(responder.Take(kHeader))[3], 'H');
  EXPECT_EQ(WholeReply(responder.Take(Data(0)))[3], 'D');
  EXPECT_EQ(responder.Counts().ignored, 1u);
  // The two headers and the one block asked for after the second header; the ignored block and the
  // end add none.
  EXPECT_EQ(responder.Counts().replies, 3u);
}

// --- Transmitter ---------------------------------------------------------

Bytes Span(std::span<const std::uint8_t> bytes) {
  // Copied into a vector because std::span has no operator== for EXPECT_EQ to use.
  return Bytes(bytes.begin(), bytes.end());
}

TEST(QuarnSimTransmitter, PiecesGoOutTheirGapAfterThePieceBefore) {
  Transmitter tx;
  EXPECT_FALSE(tx.NextDue());
  // Times are milliseconds on a clock that the test moves by hand. The transmitter sends nothing
  // itself: Due hands out the bytes whose time has come, and Sent reports how many the line took
  // and when.
  tx.Queue({{Text("abc"), milliseconds(0)}, {Text("de"), milliseconds(30)}}, SimTime(100));
  // Queued while the first reply is still waiting. Its pieces must stay behind that reply, and its
  // time of 101 no longer matters once the earlier pieces go out later than that.
  tx.Queue({{Text("FG"), milliseconds(0)}, {Text("H"), milliseconds(10)}}, SimTime(101));
  EXPECT_EQ(tx.NextDue(), SimTime(100));
  EXPECT_TRUE(tx.Due(SimTime(99)).empty());
  EXPECT_EQ(Span(tx.Due(SimTime(100))), Text("abc"));
  tx.Sent(2, SimTime(100));  // the line took two bytes
  // Bytes leave the queue through Sent and not through Due, so after a partial write the rest of
  // the same piece is due at once, with no gap.
  EXPECT_EQ(Span(tx.Due(SimTime(100))), Text("c"));
  // The gap of 30 counts from the moment the last byte of the piece went out, not from when the
  // piece was due (100) or when its first bytes left.
  tx.Sent(1, SimTime(104));  // the piece is out at 104: the next is due at 134
  EXPECT_EQ(tx.NextDue(), SimTime(134));
  EXPECT_TRUE(tx.Due(SimTime(133)).empty());
  EXPECT_EQ(Span(tx.Due(SimTime(134))), Text("de"));
  tx.Sent(2, SimTime(140));
  // The next reply follows the one before at once.
  EXPECT_EQ(Span(tx.Due(SimTime(140))), Text("FG"));
  tx.Sent(2, SimTime(140));
  // 140 + 10: a late piece pushes back those after it, so the gaps on the line do not shrink below
  // what was asked for.
  EXPECT_EQ(tx.NextDue(), SimTime(150));
  EXPECT_EQ(Span(tx.Due(SimTime(150))), Text("H"));
  tx.Sent(1, SimTime(150));
  EXPECT_TRUE(tx.Empty());
  EXPECT_FALSE(tx.NextDue());
}

// --- Options -------------------------------------------------------------

ParsedOptions Parse(std::vector<std::string> args) {
  return ParseOptions(args);
}

TEST(QuarnSimOptions, ValuesAndDefaults) {
  ParsedOptions parsed = Parse({"--device", "/dev/ttyUSB0", "--family", "QBX YF"});
  // Must be fatal, because the lines below dereference the optional; on failure it prints the
  // parser's reason.
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->device, "/dev/ttyUSB0");
  EXPECT_EQ(parsed.options->family, "QBX YF");
  EXPECT_EQ(parsed.options->records, 5);
  EXPECT_FALSE(parsed.options->baud);
  EXPECT_EQ(parsed.options->faults.seed, 1u);
  EXPECT_FALSE(parsed.options->faults.pieces);
  EXPECT_FALSE(parsed.options->serveAgain);

  // Mixes the two ways to give a value, "--name value" and "--name=value". The seed is 2 to the
  // 64th minus 1, the largest that fits, so it must not pass through a signed or narrower type.
  parsed = Parse({"--device=/dev/pts/3", "--data", "data.qn", "--baud=19200", "--bad-checksum-every", "3",
                  "--silent-every=4", "--drop-byte-every", "5", "--pieces", "--seed", "18446744073709551615",
                  "--serve-again"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  // Refers into `parsed`, so it must not be used after `parsed` is assigned again below.
  const Options& o = *parsed.options;
  EXPECT_EQ(o.dataFile, "data.qn");
  EXPECT_EQ(o.baud, 19200);
  EXPECT_EQ(o.faults.badChecksumEvery, 3u);
  EXPECT_EQ(o.faults.silentEvery, 4u);
  EXPECT_EQ(o.faults.dropByteEvery, 5u);
  EXPECT_TRUE(o.faults.pieces);
  EXPECT_EQ(o.faults.seed, 18446744073709551615u);
  EXPECT_TRUE(o.serveAgain);

  // Zero records is a valid count, unlike the fault intervals, which start at 1.
  parsed = Parse({"--device", "d", "--family", "Zvk KE", "--records", "0"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->records, 0);
}

TEST(QuarnSimOptions, BadUsageIsRefusedWithAReason) {
  const struct {
    std::vector<std::string> args;
    // Compared as a whole, so changing a message means changing it here too. With no arguments at
    // all, the missing device is the one reported. Numbers are refused if they have a tail
    // ("12x"), a minus sign or a value just past the limit (1001), and are not cut or clamped to
    // fit.
    const char* error;
  } cases[] = {
      {{}, "--device PATH is needed"},
      {{"--family", "QBX KE"}, "--device PATH is needed"},
      {{"--device", "d"}, "give either --data FILE or --family NAME"},
      {{"--device", "d", "--data", "f", "--family", "QBX KE"}, "give either --data FILE or --family NAME"},
      {{"--device", "d", "--data", "f", "--records", "3"}, "--records goes with --family"},
      {{"--device", "d", "--family", "QBX WN"}, "--family takes \"QBX KE\", \"QBX YF\" or \"Zvk KE\", not \"QBX WN\""},
      {{"--device", "d", "--family", "QBX KE", "--records", "1001"},
       "--records takes a count from 0 to 1000, not \"1001\""},
      {{"--device", "d", "--family", "QBX KE", "--bad-checksum-every", "0"},
       "--bad-checksum-every takes a count from 1, not \"0\""},
      {{"--device", "d", "--family", "QBX KE", "--silent-every", "-1"},
       "--silent-every takes a count from 1, not \"-1\""},
      {{"--device", "d", "--family", "QBX KE", "--baud", "12x"}, "--baud takes a rate from 50 to 4000000, not \"12x\""},
      {{"--device", "d", "--family", "QBX KE", "--pieces=yes"}, "--pieces takes no value"},
      {{"--device", "d", "--family", "QBX KE", "--seed"}, "--seed needs a value"},
      {{"--device", "d", "--family", "QBX KE", "--fast"}, "unknown option \"--fast\""},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_FALSE(parsed.options) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
  // Neither a device nor a source is given, which would be an error in any other call; help must
  // still come back as valid options.
  EXPECT_TRUE(Parse({"--help"}).options->help) << "help needs nothing else";
}

}  // namespace
}  // namespace kestrova::quarnsim
