// The limits of the header search: ten one-second waits for a pad, 2048
// garbage bytes, five CANs, unknown header types and the error limit,
// all on the virtual clock.
#include <gtest/gtest.h>

#include "ZmodemTestSupport.h"

namespace kestrova {
namespace {

using test::B;
using test::Bytes;
using test::operator+;
using test::Side;
using Messages = std::vector<std::string>;

const Bytes kZfin =
    B("**\x18"
      "B0800000000022d\r\n");
const Bytes kBadZfin =
    B("**\x18"
      "B0800000000022e\r\n");

TEST(ZmodemReadLimits, SilenceIsTenOneSecondWaits) {
  Side side;
  EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kMalformed);
  EXPECT_GE(side.clock.now, 10000u);
  EXPECT_LT(side.clock.now, 10100u);
  EXPECT_EQ(side.z.HeaderFormat(), -802);
  EXPECT_EQ(side.status.messages, (Messages{"GetPad: timeout on ZPAD", "ReadFrameHeader: Header Type <-802>",
                                            "ReadFrameHeader: Frame type -931"}));
  EXPECT_EQ(side.status.totalErrors, 1);
  EXPECT_EQ(side.status.error, 0);
}

TEST(ZmodemReadLimits, APadJustInsideTheTenSecondsIsFound) {
  Side side;
  side.port.Feed(kZfin, 9900);
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZfin);
}

TEST(ZmodemReadLimits, WithTheDownloadsErrorLimitSilenceFailsTheTransfer) {
  Side side;
  side.z.errorLimit = 1;
  EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kErrorLimit);
  EXPECT_EQ(side.status.error, xfer::kErrorLimit);
}

TEST(ZmodemReadLimits, WithoutReturnOnErrorItRetriesUpToTheErrorLimit) {
  Side side;
  EXPECT_EQ(side.z.ReadFrameHeader(0), xfer::kErrorLimit);
  EXPECT_EQ(side.status.totalErrors, 10);
  EXPECT_GE(side.clock.now, 100000u);
  EXPECT_LT(side.clock.now, 101000u);
}

TEST(ZmodemReadLimits, BadHeadersCountTowardsTheErrorLimit) {
  {
    Side side;
    side.z.errorLimit = 3;
    side.port.Feed(kBadZfin + kBadZfin + kBadZfin + kZfin);
    EXPECT_EQ(side.z.ReadFrameHeader(0), xfer::kErrorLimit);
    EXPECT_EQ(side.status.totalErrors, 3);
    EXPECT_EQ(side.status.consecutiveErrors, 3);
  }
  {
    Side side;
    side.z.errorLimit = 3;
    side.port.Feed(kBadZfin + kBadZfin + kZfin);
    EXPECT_EQ(side.z.ReadFrameHeader(0), zm::kZfin);
    EXPECT_EQ(side.status.totalErrors, 2);
    EXPECT_EQ(side.status.error, 0);
  }
}

TEST(ZmodemReadLimits, GarbageBeforeAHeaderUpTo2047Bytes) {
  Side side;
  side.port.Feed(Bytes(2047, 'g') + kZfin);
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZfin);
  EXPECT_EQ(side.status.messages,
            (Messages{"GetPad: incoming garbage", "GetPad: incoming garbage", "GetPad: incoming garbage"}));
  EXPECT_EQ(side.status.totalErrors, 0);
}

TEST(ZmodemReadLimits, The2048thGarbageByteEndsTheSearch) {
  Side side;
  side.port.Feed(Bytes(2048, 0x00) + kZfin);
  EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kMalformed);
  EXPECT_EQ(side.status.messages,
            (Messages{"GetPad: incoming garbage", "GetPad: incoming garbage", "GetPad: incoming garbage",
                      "GetPad: incoming garbage", "GetPad: Exceeded garbage count",
                      "ReadFrameHeader: Header Type <-802>", "ReadFrameHeader: Frame type -931"}));
  EXPECT_EQ(side.status.totalErrors, 1);
  EXPECT_LT(side.clock.now, 100u);  // no waiting: the garbage was all there
  EXPECT_EQ(side.port.Left(), kZfin.size());
}

TEST(ZmodemReadLimits, GarbageAfterAPadIsSkipped) {
  Side side;
  side.port.Feed(B("*x") + kZfin);
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZfin);
  EXPECT_EQ(side.z.garbageCount_, 1);
  EXPECT_EQ(side.status.totalErrors, 0);
}

TEST(ZmodemReadLimits, FiveCansWhileLookingForAPadCancelWithoutOurCancel) {
  Side side;
  side.port.Feed(Bytes(5, 0x18) + kZfin);
  EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kCancelled);
  EXPECT_EQ(side.status.error, xfer::kCancelled);
  ASSERT_FALSE(side.status.messages.empty());
  EXPECT_EQ(side.status.messages.front(), "GetPad: Remote end sent 5-CAN");
  EXPECT_TRUE(side.port.sent.empty());  // the other side cancelled: no cancel sequence back
}

TEST(ZmodemReadLimits, FourCansBeforeAHeaderAreNoCancel) {
  Side side;
  side.port.Feed(Bytes(4, 0x18) + kZfin);
  EXPECT_EQ(side.z.ReadFrameHeader(1), zm::kZfin);
  EXPECT_EQ(side.status.error, 0);
}

TEST(ZmodemReadLimits, UnknownHeaderTypes) {
  struct Case {
    Bytes in;
    std::string message;
  };
  const std::vector<Case> cases = {
      {B("*\x18Z"), "ReadFrameHeader: Header Type Z"},
      {B("*\x18\x01"), "ReadFrameHeader: Header Type <1>"},
      {B("*\x18\x7f"), "ReadFrameHeader: Header Type <127>"},
  };
  for (const auto& c : cases) {
    Side side;
    side.port.Feed(c.in);
    EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kMalformed) << c.message;
    EXPECT_EQ(side.status.messages, (Messages{c.message, "ReadFrameHeader: Frame type -931"}));
  }
}

TEST(ZmodemReadLimits, SilenceAfterTheHeaderTypeIsAnErrorChar) {
  Side side;
  side.port.Feed(B("**\x18"));
  EXPECT_EQ(side.z.ReadFrameHeader(1), xfer::kMalformed);
  EXPECT_EQ(side.status.messages, (Messages{"GetHeaderType: error char -802", "ReadFrameHeader: Header Type <-802>",
                                            "ReadFrameHeader: Frame type -931"}));
}

}  // namespace
}  // namespace kestrova
