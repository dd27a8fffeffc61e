// ZMODEM framing: the bytes of hex and binary headers and data subpackets
// as sent, escaping, and reading them back whole, one byte at a time and
// cut at random points.
#include <gtest/gtest.h>

#include <random>

#include "ZmodemTestSupport.h"

namespace kestrova {
namespace {

using test::B;
using test::Bytes;
using test::operator+;
using test::Feeding;
using test::Side;
using HeaderData = ZmodemTransfer::HeaderData;

// For the tests whose result must not depend on how the bytes are cut up on arrival. The hex
// header round trip lists its own two feedings instead, because a random gap before the line end
// changes what that reader reports.
constexpr Feeding kAllFeedings[] = {Feeding::kWhole, Feeding::kByteByByte, Feeding::kRandomCuts};

TEST(ZmodemConstruction, InitialValues) {
  Side side;
  EXPECT_EQ(side.status.protocolKind, 7);
  EXPECT_EQ(side.status.checkType, 4);
  // The buffer has its full 1024 bytes from construction. Later tests store into dataBuffer_ by
  // index and with std::copy, neither of which would make it grow.
  EXPECT_EQ(side.z.dataBuffer_, Bytes(1024, 0));
  EXPECT_EQ(side.z.resumeOption, 1);
  EXPECT_EQ(side.z.pauseForDiskOption, 0);
  EXPECT_EQ(side.z.stripPathOption, 1);
  EXPECT_EQ(side.z.recurseOption, 0);
  EXPECT_EQ(side.z.windowedOption, 1);
  EXPECT_EQ(side.z.windowSize, 4096);
  EXPECT_EQ(side.z.requestResumeOption, 0);
  EXPECT_EQ(side.z.conversionOption, 0);
  EXPECT_EQ(side.z.managementOption, 0);
  EXPECT_EQ(side.z.errorLimit, 10);
}

// ------------------------------------------------------------ hex headers

TEST(ZmodemHexHeader, ZrinitForFlags27WithItsCrcWorkedOutIndependently) {
  // The CRC is taken over the five binary values, type first, and not over the hex digits that
  // stand for them on the line.
  const Bytes covered = {0x01, 0x00, 0x00, 0x00, 0x27};
  ASSERT_EQ(test::BitCrc16(covered), 0xFED4);
  Side side;
  EXPECT_EQ(side.z.SendHexHeader(zm::kZrinit, {0x00, 0x00, 0x00, 0x27}), 0);
  // Four lead-in bytes, fourteen digits and three closing bytes make 21. The CRC 0xFED4 goes high
  // byte first and in lower case, so it reads 'f' 'e' 'd' '4'.
  const Bytes expected = {0x2A, 0x2A, 0x18, 'B', '0', '1', '0', '0',  '0',  '0', '0',
                          '0',  '2',  '7',  'f', 'e', 'd', '4', 0x0D, 0x0A, 0x11};
  EXPECT_EQ(side.port.sent, expected);
}

TEST(ZmodemHexHeader, SentBytesMatchHeadersCapturedFromRealPeers) {
  // Type, data and CRC digits as captured between real peers on a pty;
  // the line end is ours (CR LF), with an XON except after ZACK and ZFIN.
  struct Case {
    const char* what;
    int type;
    long position;  // the data, sent through SendPositionHeader when >= 0
    HeaderData data;
    std::string expected;
  };
  // The literals are split after \x18 because a hex escape takes in every hex digit that follows
  // it, and both 'B' and the type digits would be swallowed. The fourteen digits are two for the
  // type, eight for the data and four for the CRC: 08 00000000 022d for ZFIN.
  const std::vector<Case> cases = {
      {"ZRQINIT",
       zm::kZrqinit,
       -1,
       {0, 0, 0, 0},
       "**\x18"
       "B00000000000000\r\n\x11"},
      {"ZRINIT 0x23",
       zm::kZrinit,
       -1,
       {0, 0, 0, 0x23},
       "**\x18"
       "B0100000023be50\r\n\x11"},
      {"ZSINIT TESCCTL",
       zm::kZsinit,
       -1,
       {0, 0, 0, 0x40},
       "**\x18"
       "B02000000400c47\r\n\x11"},
      {"ZFIN",
       zm::kZfin,
       -1,
       {0, 0, 0, 0},
       "**\x18"
       "B0800000000022d\r\n"},
      {"ZACK position 1",
       zm::kZack,
       1,
       {},
       "**\x18"
       "B03010000009866\r\n"},
      {"ZRPOS position 0",
       zm::kZrpos,
       0,
       {},
       "**\x18"
       "B0900000000a87c\r\n\x11"},
  };
  for (const auto& c : cases) {
    Side side;
    // Zero is a real position, as the ZRPOS case shows, so the cases that carry plain data are
    // marked with -1. For the others the data field is unused, and the four bytes come from
    // status.position.
    if (c.position >= 0) {
      side.status.position = c.position;
      EXPECT_EQ(side.z.SendPositionHeader(c.type), 0) << c.what;
    } else {
      EXPECT_EQ(side.z.SendHexHeader(c.type, c.data), 0) << c.what;
    }
    EXPECT_EQ(side.port.sent, B(c.expected)) << c.what;
  }
}

TEST(ZmodemHexHeader, PositionGoesLittleEndian) {
  Side side;
  // With the low byte first, 0x00100000 becomes 00 00 10 00, which is printed as 00001000 after
  // the type 0b.
  side.status.position = 0x00100000;  // a ZEOF for 1 MiB
  EXPECT_EQ(side.z.SendPositionHeader(zm::kZeof), 0);
  const Bytes covered = {0x0B, 0x00, 0x00, 0x10, 0x00};
  char crc[5];
  // The width of four keeps leading zeros, since a CRC below 0x1000 still takes four digits on the
  // line. The fifth element of the array holds the terminating NUL.
  std::snprintf(crc, sizeof crc, "%04x", test::BitCrc16(covered));
  EXPECT_EQ(side.port.sent, B("**\x18"
                              "B0b00001000") +
                                B(crc) + B("\r\n\x11"));
}

TEST(ZmodemHexHeader, ReadsAZrinitCapturedFromARealReceiver) {
  // The first bytes a real receiver wrote to its pty when started with no
  // sender: its LF has the high bit set (0x8A), then an XON.
  const Bytes captured = {0x2a, 0x2a, 0x18, 0x42, 0x30, 0x31, 0x30, 0x30, 0x30, 0x30, 0x30,
                          0x30, 0x32, 0x33, 0x62, 0x65, 0x35, 0x30, 0x0d, 0x8a, 0x11};
  Side side;
  side.port.Feed(captured);
  // The digits are those of the ZRINIT 0x23 case above, so the new element here is the line end:
  // 0x8A has to count as LF, being 0x0A with bit 7 set.
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZrinit);
  EXPECT_EQ(side.z.Header(), (HeaderData{0x00, 0x00, 0x00, 0x23}));
  EXPECT_EQ(side.z.HeaderFormat(), 'B');
  EXPECT_EQ(side.z.HexTrailerSeen(), 1);
  EXPECT_EQ(side.port.Left(), 1u);  // the XON after the line end is left for the next reader
  EXPECT_EQ(side.status.totalErrors, 0);
}

TEST(ZmodemHexHeader, LineEndsAcceptedAndRefused) {
  // The field after holds what follows a ZFIN whose digits and CRC are good, so that the outcome
  // depends on the line end alone.
  struct Case {
    std::string after;
    int result;
    int trailer;
  };
  const std::vector<Case> cases = {
      {"\r\n", zm::kZfin, 1},     {"\r\x8a", zm::kZfin, 1},       {"\x8d\x8a", zm::kZfin, 1}, {"\n", zm::kZfin, 1},
      {"\r\x11\n", zm::kZfin, 1}, {"\r\r\r\r\r\n", zm::kZfin, 1},  // five looks, and the LF is never reached
      {"x", xfer::kMalformed, 0}, {"\rx", xfer::kMalformed, 0},   {"\r\n*", zm::kZfin, 1},
  };
  for (const auto& c : cases) {
    Side side;
    side.port.Feed(B("**\x18"
                     "B0800000000022d") +
                   B(c.after));
    // A wrong byte where the line end belongs refuses the whole header although its CRC holds. A
    // missing CR, an XON between CR and LF, or the '*' of a following frame does no harm.
    EXPECT_EQ(side.z.ReadFrameHeader(1), c.result) << c.after;
    EXPECT_EQ(side.z.HexTrailerSeen(), c.trailer) << c.after;
  }
}

TEST(ZmodemHexHeader, UpperCaseDigitsAreRefused) {
  // The first string has a capital in the type as well as in the CRC, the second in the CRC only.
  // One capital digit in either place must be enough for a refusal.
  for (const std::string digits : {"0A0000000046AE", "0100000023BE50"}) {
    Side side;
    side.port.Feed(
        B("**\x18"
          "B" +
          digits + "\r\n"));
    EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kMalformed) << digits;
    EXPECT_EQ(side.status.totalErrors, 1) << digits;
  }
  // This is the first string again in lower case. It is accepted, which shows that the refusal
  // above came from the case of the digits and not from a wrong CRC.
  Side side;
  side.port.Feed(
      B("**\x18"
        "B0a0000000046ae\r\n"));
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZdata);
}

TEST(ZmodemHexHeader, BadCrcIsRefusedWithItsMessage) {
  Side side;
  // The right CRC for these data is be50, so only the last digit is off and every character is
  // still a valid hex digit.
  side.port.Feed(
      B("**\x18"
        "B0100000023be51\r\n"));
  EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kMalformed);
  // The two messages come from two levels, the data reader first and then the frame reader that
  // called it. The failure is nevertheless counted as one error.
  EXPECT_EQ(side.status.messages,
            (std::vector<std::string>{"ReadHexFrameHeaderData: bad CRC-16", "ReadFrameHeader: Frame type -931"}));
  EXPECT_EQ(side.status.totalErrors, 1);
  EXPECT_EQ(side.status.consecutiveErrors, 1);
  // A malformed header shows in the return value and the counters but leaves status.error at 0. A
  // cancel by five CANs does set it, as the ReadByte tests check.
  EXPECT_EQ(side.status.error, 0);
}

TEST(ZmodemHexHeader, FlowControlAndHighBitsInsideAreIgnored) {
  Side side;
  // XON, XOFF and their high-bit forms between digits; '0' and '1' sent with the high bit.
  side.port.Feed(
      B("**\x18"
        "B0\x11"
        "1\x93"
        "00\xb0"
        "00\x91"
        "023be5\xb0\r\n"));
  // Leaving out 0x11, 0x93 and 0x91 and clearing bit 7 of each 0xB0 (0xB0 & 0x7F = 0x30, '0')
  // gives 0100000023be50. The CRC holds only if exactly these fourteen digits are kept.
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZrinit);
  EXPECT_EQ(side.z.Header(), (HeaderData{0x00, 0x00, 0x00, 0x23}));
}

TEST(ZmodemHexHeader, SentHeadersReadBack) {
  // Not cut at random: a line end that comes more than 55 ms after its
  // header is by design not waited for.
  for (const Feeding feeding : {Feeding::kWhole, Feeding::kByteByByte}) {
    Side sender;
    // In a binary header 0x18 would need an escape. Here the data travel as the digits 180dff7f,
    // so no byte value needs special care.
    const HeaderData data = {0x18, 0x0D, 0xFF, 0x7F};
    ASSERT_EQ(sender.z.SendHexHeader(zm::kZfile, data), 0);
    Side receiver;
    test::FeedAs(receiver.port, sender.port.sent, feeding);
    EXPECT_EQ(receiver.z.ReadFrameHeader(1), zm::kZfile) << test::Name(feeding);
    EXPECT_EQ(receiver.z.Header(), data);
    EXPECT_EQ(receiver.z.HexTrailerSeen(), 1) << test::Name(feeding);
  }
}

// ---------------------------------------------------------------- escaping

TEST(ZmodemEscaping, EveryByteValueEncodesAndDecodesBack) {
  Side sender;
  Bytes all;
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    // Output is started afresh for each value so that it holds the encoding of that one byte. The
    // whole stream is gathered in all for the reading half of the test.
    sender.z.BeginOutput();
    ASSERT_EQ(sender.z.EncodeByte(byte), 0);
    const Bytes encoded(sender.z.Output().begin(), sender.z.Output().end());
    // In this order no carriage return follows an '@'.
    const bool escaped = value == 0x10 || value == 0x11 || value == 0x13 || value == 0x18 || value == 0x90 ||
                         value == 0x91 || value == 0x93;
    // An escaped byte becomes ZDLE and the value with bit 6 flipped: 0x11 goes out as 0x18 0x51
    // and 0x93 as 0x18 0xD3. Seven values are escaped, so the stream comes to 256 + 7 = 263 bytes.
    const Bytes expected = escaped ? Bytes{0x18, static_cast<std::uint8_t>(value ^ 0x40)} : Bytes{byte};
    EXPECT_EQ(encoded, expected) << value;
    all = all + encoded;
  }
  for (const Feeding feeding : kAllFeedings) {
    Side receiver;
    test::FeedAs(receiver.port, all, feeding, 3);
    // ASSERT ends the test at the first wrong value, because one byte lost or added would put all
    // later comparisons out of step.
    for (int value = 0; value < 256; ++value) ASSERT_EQ(receiver.z.ReadByte(), value) << test::Name(feeding);
  }
}

TEST(ZmodemEscaping, CarriageReturnIsEscapedOnlyRightAfterAnAt) {
  struct Case {
    const char* what;
    Bytes data;
    Bytes line;  // the subpacket's data as they go on the line
  };
  const std::vector<Case> cases = {
      {"CR alone", {0x0D}, {0x0D}},
      {"CR after a letter", {'A', 0x0D, 0x8D}, {'A', 0x0D, 0x8D}},
      {"CR after @", {'@', 0x0D}, {'@', 0x18, 0x4D}},
      {"CR with the high bit after @", {'@', 0x8D}, {'@', 0x18, 0xCD}},
      {"CR after @ with the high bit", {0xC0, 0x0D}, {0xC0, 0x18, 0x4D}},
      {"CR @ CR", {0x0D, '@', 0x0D}, {0x0D, '@', 0x18, 0x4D}},
      {"two CRs after @: only the first follows it", {'@', 0x0D, 0x0D}, {'@', 0x18, 0x4D, 0x0D}},
      {"an escaped byte before CR", {0x10, 0x0D}, {0x18, 0x50, 0x0D}},
  };
  for (const auto& c : cases) {
    Side side;
    std::copy(c.data.begin(), c.data.end(), side.z.dataBuffer_.begin());
    // The end byte 'i' is used because no XON follows it, as one does after 'k', so the expected
    // bytes stop at the CRC.
    ASSERT_EQ(side.z.SendDataSubpacket(static_cast<int>(c.data.size()), 'i'), 0) << c.what;
    // The CRC covers the data before escaping and the end byte without its ZDLE. Taking it over
    // the bytes on the line would give another value as soon as one byte is escaped.
    const Bytes covered = c.data + Bytes{'i'};
    const Bytes expected = c.line + Bytes{0x18, 'i'} + test::Escaped(test::Crc16Bytes(test::BitCrc16(covered)), 'i');
    EXPECT_EQ(side.port.sent, expected) << c.what;
    // And back: escaped or not, each decodes to the data.
    Side receiver;
    receiver.port.Feed(side.port.sent);
    // The receiver is left with its initial header format and reads a CRC-16 here, which is what a
    // sender uses while remoteFlags_ lacks 0x20.
    EXPECT_EQ(receiver.z.ReadDataSubpacket(), 'i') << c.what;
    EXPECT_EQ(Bytes(receiver.z.dataBuffer_.begin(), receiver.z.dataBuffer_.begin() + receiver.status.blockLength),
              c.data)
        << c.what;
  }
  // The byte before counts also across frames: a subpacket that begins
  // with CR after one that ended its check bytes with '@'.
  Side side;
  side.z.BeginOutput();
  side.z.EncodeByte('@');
  side.z.dataBuffer_[0] = 0x0D;
  ASSERT_EQ(side.z.SendDataSubpacket(1, 'i'), 0);
  // The '@' is not among the bytes sent, since the subpacket starts its own output, yet the
  // encoder still remembers it and escapes the CR. A change that clears this memory along with the
  // output would break the rule between frames.
  EXPECT_EQ(Bytes(side.port.sent.begin(), side.port.sent.begin() + 2), (Bytes{0x18, 0x4D}));
}

TEST(ZmodemEscaping, ReadByteDecodes) {
  struct Case {
    const char* what;
    Bytes in;
    int result;
  };
  // The end markers are returned with 256 added, so ZDLE 'h' gives 104 + 256 = 360 and cannot be
  // mistaken for the data byte 104. ZDLE and CAN are the same byte 0x18, so a run of them has to
  // be counted: after four, 'A' is still decoded as an escaped byte, 0x41 ^ 0x40 = 0x01, and only
  // the fifth cancels.
  const std::vector<Case> cases = {
      {"ZDLE l", {0x18, 'l'}, 0x7F},
      {"ZDLE m", {0x18, 'm'}, 0xFF},
      {"ZDLE h ends a subpacket", {0x18, 'h'}, 'h' + 256},
      {"ZDLE i", {0x18, 'i'}, 'i' + 256},
      {"ZDLE j", {0x18, 'j'}, 'j' + 256},
      {"ZDLE k", {0x18, 'k'}, 'k' + 256},
      {"escaped CR", {0x18, 0x4D}, 0x0D},
      {"escaped ZDLE", {0x18, 0x58}, 0x18},
      {"a raw XON is no data", {0x11, 'A'}, 'A'},
      {"nor are XOFF and the high-bit forms", {0x13, 0x91, 0x93, 0x7E}, 0x7E},
      {"four CANs then data", {0x18, 0x18, 0x18, 0x18, 'A'}, 0x01},
      {"five CANs", {0x18, 0x18, 0x18, 0x18, 0x18}, xfer::kCancelled},
  };
  for (const auto& c : cases) {
    Side side;
    side.port.Feed(c.in);
    EXPECT_EQ(side.z.ReadByte(), c.result) << c.what;
    EXPECT_EQ(side.status.error, c.result == xfer::kCancelled ? xfer::kCancelled : 0) << c.what;
  }
  Side side;
  side.port.Feed(Bytes(5, 0x18));
  side.z.ReadByte();
  EXPECT_EQ(side.status.messages, std::vector<std::string>{"ReadByte: Remote end sent 5-CAN"});
}

TEST(ZmodemEscaping, ReadByteTimesOutAfterTwoAndAHalfSeconds) {
  Side side;
  side.port.Feed(Bytes{0x18}, 0);
  // The second argument is a delay in milliseconds, and 2400 lies just inside the limit of 2500.
  // The ZDLE has been taken by then, so the reader must go on waiting for its partner.
  side.port.Feed(Bytes{0x4D}, 2400);  // the escaped byte may come late
  EXPECT_EQ(side.z.ReadByte(), 0x0D);
  // Time is read from the clock of the Side, and the line is now empty. The next call must
  // therefore wait out the full limit, and may overrun it by less than 100 ms.
  const auto start = side.clock.now;
  EXPECT_EQ(side.z.ReadByte(), linkerr::kNoByte);
  EXPECT_GE(side.clock.now - start, 2500u);
  EXPECT_LT(side.clock.now - start, 2600u);
}

// ---------------------------------------------------------- binary headers

TEST(ZmodemBinaryHeader, SentBytesMatchRealPeersAndEscapeCr) {
  struct Case {
    const char* what;
    int remoteFlags;
    int type;
    HeaderData data;
    Bytes expected;
  };
  // Bit 0x20 of the remote flags chooses the form: 0x23 and 0x20 give 'C' with four check bytes,
  // 0x03 and 0x00 give 'A' with two. None of these check bytes needs an escape, so they stand here
  // as they are. The ZDATA CRC-16 46 ae is the one in the hex ZDATA header read earlier, as both
  // forms cover the same five bytes.
  const std::vector<Case> cases = {
      // Type, data and CRC as captured from a real sender (CRC-32 and, with -o, CRC-16).
      {"ZFILE CRC-32", 0x23, zm::kZfile, {0, 0, 0, 0}, {0x2A, 0x18, 'C', 0x04, 0, 0, 0, 0, 0xdd, 0x51, 0xa2, 0x33}},
      {"ZDATA CRC-32", 0x20, zm::kZdata, {0, 0, 0, 0}, {0x2A, 0x18, 'C', 0x0a, 0, 0, 0, 0, 0xbc, 0xef, 0x92, 0x8c}},
      {"ZFILE CRC-16", 0x03, zm::kZfile, {0, 0, 0, 0}, {0x2A, 0x18, 'A', 0x04, 0, 0, 0, 0, 0x89, 0x06}},
      {"ZDATA CRC-16", 0x00, zm::kZdata, {0, 0, 0, 0}, {0x2A, 0x18, 'A', 0x0a, 0, 0, 0, 0, 0x46, 0xae}},
  };
  for (const auto& c : cases) {
    Side side;
    side.z.remoteFlags_ = c.remoteFlags;
    EXPECT_EQ(side.z.SendBinaryHeader(c.type, c.data), 0) << c.what;
    EXPECT_EQ(side.port.sent, c.expected) << c.what;
  }

  // A carriage return in the data goes as it is, except right after '@'.
  {
    Side side;
    ASSERT_EQ(side.z.SendBinaryHeader(zm::kZdata, {0x0D, 0, 0, 0}), 0);
    const Bytes covered = {0x0A, 0x0D, 0, 0, 0};
    const Bytes expected =
        Bytes{0x2A, 0x18, 'A', 0x0A, 0x0D, 0, 0, 0} + test::Escaped(test::Crc16Bytes(test::BitCrc16(covered)));
    EXPECT_EQ(side.port.sent, expected);
  }
  {
    Side side;
    ASSERT_EQ(side.z.SendBinaryHeader(zm::kZdata, {0x40, 0x0D, 0, 0}), 0);
    // The covered bytes hold the plain 0x0D, while the line carries 0x18 0x4D in its place because
    // 0x40 comes just before it.
    const Bytes covered = {0x0A, 0x40, 0x0D, 0, 0};
    const Bytes expected =
        Bytes{0x2A, 0x18, 'A', 0x0A, 0x40, 0x18, 0x4D, 0, 0} + test::Escaped(test::Crc16Bytes(test::BitCrc16(covered)));
    EXPECT_EQ(side.port.sent, expected);
  }
}

TEST(ZmodemBinaryHeader, SentHeadersReadBackHoweverTheyArrive) {
  // The second set has three bytes that must be escaped, 0x18, 0x11 and 0x93, and the third has
  // one, 0x90. The CRs in both go out raw, as no '@' precedes them.
  const std::vector<HeaderData> datas = {
      {0, 0, 0, 0}, {0x18, 0x0D, 0x11, 0x93}, {0x7F, 0xFF, 0x8D, 0x90}, {0x78, 0x56, 0x34, 0x12}};
  for (const int flags : {0x00, 0x20}) {
    for (const auto& data : datas) {
      Side sender;
      sender.z.remoteFlags_ = flags;
      ASSERT_EQ(sender.z.SendBinaryHeader(zm::kZrpos, data), 0);
      for (const Feeding feeding : kAllFeedings) {
        Side receiver;
        // A new Side starts with checkType 4, the very value expected for CRC-32. Clearing it
        // first makes sure that the value seen below was set by reading the header.
        receiver.status.checkType = 0;
        test::FeedAs(receiver.port, sender.port.sent, feeding, 11);
        EXPECT_EQ(receiver.z.ReadFrameHeader(1), zm::kZrpos) << flags << test::Name(feeding);
        EXPECT_EQ(receiver.z.Header(), data) << flags << test::Name(feeding);
        EXPECT_EQ(receiver.z.HeaderFormat(), flags ? 'C' : 'A');
        EXPECT_EQ(receiver.status.checkType, flags ? 4 : 3);
        EXPECT_TRUE(receiver.status.messages.empty());
      }
    }
  }
}

TEST(ZmodemBinaryHeader, BadChecksAreRefusedWithTheirMessages) {
  for (const int flags : {0x00, 0x20}) {
    Side sender;
    sender.z.remoteFlags_ = flags;
    ASSERT_EQ(sender.z.SendBinaryHeader(zm::kZeof, {1, 2, 3, 4}), 0);
    Bytes bytes = sender.port.sent;
    // Before it come '*', ZDLE, the format letter and the type. The byte changes from 1 to 0, and
    // as neither value is escaped, the header keeps its length and only the check can fail.
    bytes[4] ^= 0x01;  // the first data byte
    Side receiver;
    receiver.port.Feed(bytes);
    EXPECT_EQ(receiver.z.ReadFrameHeader(1), xfer::kMalformed);
    ASSERT_FALSE(receiver.status.messages.empty());
    EXPECT_EQ(receiver.status.messages.front(),
              flags ? "ReadBinaryHeaderData: bad CRC-32" : "ReadBinaryHeaderData: bad CRC-16");
  }
}

// --------------------------------------------------------- data subpackets

TEST(ZmodemSubpacket, SentBytes) {
  {
    Side side;
    side.z.dataBuffer_[0] = 0x41;
    side.z.dataBuffer_[1] = 0x0D;
    side.z.dataBuffer_[2] = 0x7F;
    // Set to 0 so that the 3 checked at the end must come from the sending itself. The CRC-32
    // block below does the same for its 4.
    side.status.checkType = 0;
    ASSERT_EQ(side.z.SendDataSubpacket(3, 'k'), 0);
    // Of the three ends tried in this test only 'k' is followed by an XON, which comes after the
    // check bytes and is not covered by them.
    const Bytes covered = {0x41, 0x0D, 0x7F, 'k'};
    const Bytes expected = Bytes{0x41, 0x0D, 0x7F, 0x18, 'k'} +
                           test::Escaped(test::Crc16Bytes(test::BitCrc16(covered)), 'k') + Bytes{0x11};
    EXPECT_EQ(side.port.sent, expected);
    EXPECT_EQ(side.status.checkType, 3);
  }
  {
    Side side;
    side.z.remoteFlags_ = 0x21;
    side.z.dataBuffer_[0] = 0x41;
    side.z.dataBuffer_[1] = 0x0D;
    side.z.dataBuffer_[2] = 0x7F;
    side.status.checkType = 0;
    ASSERT_EQ(side.z.SendDataSubpacket(3, 'i'), 0);
    // The CRC-32 is sent inverted and low byte first, unlike the CRC-16 above, which goes as
    // computed and high byte first.
    const Bytes covered = {0x41, 0x0D, 0x7F, 'i'};
    const Bytes expected =
        Bytes{0x41, 0x0D, 0x7F, 0x18, 'i'} + test::Escaped(test::Crc32Bytes(~test::BitCrc32(covered)), 'i');
    EXPECT_EQ(side.port.sent, expected);
    EXPECT_EQ(side.status.checkType, 4);
  }
  {
    // An empty ZCRCE, as a sender puts one out after a ZRPOS.
    Side side;
    ASSERT_EQ(side.z.SendDataSubpacket(0, 'h'), 0);
    // With no data the check still covers one byte, the end byte.
    const Bytes covered = {'h'};
    const Bytes expected = Bytes{0x18, 'h'} + test::Escaped(test::Crc16Bytes(test::BitCrc16(covered)));
    EXPECT_EQ(side.port.sent, expected);
  }
}

TEST(ZmodemSubpacket, SentSubpacketsReadBackHoweverTheyArrive) {
  std::mt19937 random(2024);
  Bytes payload(1024);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // Every byte value once, then random ones.
    payload[i] = i < 256 ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(random());
  }
  // Length 0 has nothing but the end byte, 1 sends a single NUL, 255 takes in every value except
  // 0xFF, and 1024 fills the buffer exactly.
  for (const int length : {0, 1, 255, 1024}) {
    for (const std::uint8_t end : {zm::kZcrce, zm::kZcrcg, zm::kZcrcq, zm::kZcrcw}) {
      for (const int flags : {0x00, 0x20}) {
        Side sender;
        sender.z.remoteFlags_ = flags;
        std::copy(payload.begin(), payload.end(), sender.z.dataBuffer_.begin());
        // At worst each of 1024 data bytes and four check bytes takes two bytes on the line. With
        // two for the end and one for the XON that is 2048 + 8 + 2 + 1 = 2059, which is within the
        // size checked next.
        ASSERT_EQ(sender.z.SendDataSubpacket(length, end), 0);
        // A single frame fits the output buffer and goes in one write.
        ASSERT_LE(sender.port.sent.size(), 2060u);
        for (const Feeding feeding : kAllFeedings) {
          Side receiver;
          // No header is read in this test, so the format is set by hand. It tells
          // ReadDataSubpacket which of the two checks follows the data.
          receiver.z.headerFormat_ = flags ? 'C' : 'A';
          test::FeedAs(receiver.port, sender.port.sent, feeding, static_cast<unsigned>(length + end));
          const std::string what =
              std::to_string(length) + " " + char(end) + " " + std::to_string(flags) + " " + test::Name(feeding);
          // The end byte is returned as the plain character here, without the 256 that ReadByte
          // adds to it.
          ASSERT_EQ(receiver.z.ReadDataSubpacket(), end) << what;
          EXPECT_EQ(receiver.status.blockLength, length) << what;
          EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + length, receiver.z.dataBuffer_.begin())) << what;
          // Only the XON after a ZCRCW is left on the line.
          EXPECT_EQ(receiver.port.Left(), end == 'k' ? 1u : 0u) << what;
          // A good CRC-32 leaves a message of its own and a good CRC-16 leaves none. The text is
          // compared exactly, including its two spaces.
          EXPECT_EQ(receiver.status.messages,
                    flags ? std::vector<std::string>{"ReadCrc32:  good CRC-32"} : std::vector<std::string>{})
              << what;
        }
      }
    }
  }
}

TEST(ZmodemSubpacket, ReadsTheSubpacketOfARealSendersZsinit) {
  // A real sender escaping control characters sent this after its hex
  // ZSINIT: an escaped NUL (an empty Attn string), ZDLE ZCRCW, CRC, XON.
  // The XON in front is the one that ends the hex header.
  Side side;
  side.z.headerFormat_ = 'B';
  // The leading 0x11 is skipped, 0x18 0x40 decodes to 0x40 ^ 0x40 = 0x00, and 0x18 0x6b is the end
  // 'k'. The encoder in these tests sends NUL raw, so the reader has to accept escapes that it
  // would not produce itself.
  side.port.Feed(Bytes{0x11, 0x18, 0x40, 0x18, 0x6b, 0xdd, 0xcd, 0x11});
  EXPECT_EQ(side.z.ReadDataSubpacket(), 'k');
  EXPECT_EQ(side.status.blockLength, 1);
  EXPECT_EQ(side.z.dataBuffer_[0], 0x00);
}

TEST(ZmodemSubpacket, CorruptedSubpacketsAreRefused) {
  for (const int flags : {0x00, 0x20}) {
    Side sender;
    sender.z.remoteFlags_ = flags;
    for (int i = 0; i < 100; ++i)
      sender.z.dataBuffer_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('a' + i % 26);
    ASSERT_EQ(sender.z.SendDataSubpacket(100, 'i'), 0);
    Bytes bytes = sender.port.sent;
    // Letters are not escaped, so index 50 on the line is also data byte 50: 'a' + 50 % 26 is 'y',
    // 0x79, which turns into 0x7D. Both are plain bytes, so the framing stays intact and the check
    // alone finds the damage.
    bytes[50] ^= 0x04;
    Side receiver;
    receiver.z.headerFormat_ = flags ? 'C' : 'A';
    receiver.port.Feed(bytes);
    EXPECT_EQ(receiver.z.ReadDataSubpacket(), xfer::kMalformed) << flags;
    // A failed CRC-16 in a subpacket shows in the return value only, while a failed CRC-32 also
    // leaves a message.
    EXPECT_EQ(receiver.status.messages,
              flags ? std::vector<std::string>{"ReadCrc32: bad CRC-32"} : std::vector<std::string>{});
  }
}

TEST(ZmodemSubpacket, OverlongSubpacketIsRefusedWithoutGrowingTheBuffer) {
  Side side;
  side.z.headerFormat_ = 'A';
  // One data byte more than the buffer holds. The end and check bytes after it are there to show,
  // by staying unread, where the reader gave up.
  side.port.Feed(Bytes(1025, 'x') + Bytes{0x18, 'h', 0x00, 0x00});
  EXPECT_EQ(side.z.ReadDataSubpacket(), -805);
  EXPECT_EQ(side.z.dataBuffer_.size(), 1024u);
  EXPECT_EQ(side.status.blockLength, 1024);
  EXPECT_EQ(side.port.Left(), 4u);  // reading stopped at the 1025th data byte

  Side sender;
  // The sender applies the same limit with the same code, and does so before a single byte reaches
  // the port.
  EXPECT_EQ(sender.z.SendDataSubpacket(1025, 'h'), -805);
  EXPECT_TRUE(sender.port.sent.empty());
}

TEST(ZmodemSubpacket, CancelInsideData) {
  {
    Side side;
    side.z.headerFormat_ = 'A';
    side.port.Feed(B("ab") + Bytes(5, 0x18));
    EXPECT_EQ(side.z.ReadDataSubpacket(), xfer::kCancelled);
    EXPECT_EQ(side.status.error, xfer::kCancelled);
  }
  {
    // Four CANs and then a letter are an escaped byte, not a cancel.
    const Bytes covered = {'a', 'b', 0x01, 'k'};
    Side side;
    side.z.headerFormat_ = 'A';
    // The four CANs and 'A' shrink to the one byte 0x01, so five bytes on the line add one to the
    // block and the length comes to 3.
    side.port.Feed(B("ab") + Bytes(4, 0x18) + B("A") + Bytes{0x18, 'k'} +
                   test::Escaped(test::Crc16Bytes(test::BitCrc16(covered))));
    EXPECT_EQ(side.z.ReadDataSubpacket(), 'k');
    EXPECT_EQ(side.status.blockLength, 3);
    EXPECT_EQ(side.z.dataBuffer_[2], 0x01);
    EXPECT_EQ(side.status.error, 0);
  }
}

}  // namespace
}  // namespace kestrova
