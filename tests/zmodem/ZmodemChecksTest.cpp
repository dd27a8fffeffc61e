// The three error checks: check values of the standard string, agreement
// of the compiled tables with a bit-at-a-time routine, and the residues
// receivers test against.
#include <gtest/gtest.h>

#include <random>

#include "ZmodemTestSupport.h"
#include "zmodem/ZmodemChecks.h"

namespace kestrova {
namespace {

using test::B;
using test::Bytes;
using test::operator+;

const Bytes kCheckString = B("123456789");

TEST(ZmodemChecks, StandardCheckValuesThroughTheVirtualUpdate) {
  const ErrorCheck sum;
  const Crc16Check crc16;
  const Crc32Check crc32;
  const ErrorCheck& asSum = sum;
  const ErrorCheck& as16 = crc16;
  const ErrorCheck& as32 = crc32;

  // '1' + ... + '9' = 0x31 * 9 + 36 = 477 = 0x1DD; the initial value plays no part.
  EXPECT_EQ(asSum.Update(kCheckString, 0), 0xDDu);
  EXPECT_EQ(asSum.Update(kCheckString, 0x1234), 0xDDu);
  EXPECT_EQ(as16.Update(kCheckString, 0), 0x31C3u);
  EXPECT_EQ(~as32.Update(kCheckString, 0xFFFFFFFFu), 0xCBF43926u);

  EXPECT_EQ(asSum.Width(), 8);
  EXPECT_EQ(as16.Width(), 16);
  EXPECT_EQ(as32.Width(), 32);
}

TEST(ZmodemChecks, BlockFollowedByItsCheckBytesGivesTheResidue) {
  const Crc16Check crc16;
  const Crc32Check crc32;
  // CRC-16 sent most significant first folds to 0.
  EXPECT_EQ(crc16.Update(kCheckString + Bytes{0x31, 0xC3}, 0), 0u);
  EXPECT_NE(crc16.Update(kCheckString + Bytes{0xC3, 0x31}, 0), 0u);
  // The inverted CRC-32 sent least significant first leaves 0xDEBB20E3.
  EXPECT_EQ(crc32.Update(kCheckString + Bytes{0x26, 0x39, 0xF4, 0xCB}, 0xFFFFFFFFu), 0xDEBB20E3u);
  EXPECT_NE(crc32.Update(kCheckString + Bytes{0xCB, 0xF4, 0x39, 0x26}, 0xFFFFFFFFu), 0xDEBB20E3u);
}

TEST(ZmodemChecks, TablesAgreeWithBitAtATimeRoutines) {
  const Crc16Check crc16;
  const Crc32Check crc32;
  // Every table entry is reached by a single byte from these starting values.
  for (const std::uint32_t start : {0x0000u, 0xFFFFu, 0x1D0Fu}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::uint8_t one[1] = {static_cast<std::uint8_t>(byte)};
      EXPECT_EQ(crc16.Update(one, start), test::BitCrc16(one, static_cast<std::uint16_t>(start))) << byte;
      EXPECT_EQ(Crc16Check::UpdateByte(one[0], static_cast<std::uint16_t>(start)),
                test::BitCrc16(one, static_cast<std::uint16_t>(start)))
          << byte;
    }
  }
  for (const std::uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::uint8_t one[1] = {static_cast<std::uint8_t>(byte)};
      EXPECT_EQ(crc32.Update(one, start), test::BitCrc32(one, start)) << byte;
      EXPECT_EQ(Crc32Check::UpdateByte(one[0], start), test::BitCrc32(one, start)) << byte;
    }
  }
  // A long block folded in two parts gives what it gives whole.
  std::mt19937 random(7);
  Bytes block(3000);
  for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
  const std::span<const std::uint8_t> all(block);
  EXPECT_EQ(crc16.Update(all.subspan(1234), crc16.Update(all.first(1234), 0)), test::BitCrc16(all));
  EXPECT_EQ(crc32.Update(all.subspan(77), crc32.Update(all.first(77), 0xFFFFFFFFu)), test::BitCrc32(all));
}

TEST(ZmodemChecks, Crc32CheckValuesHoldWhereverTheBlockIsCutAndWhereverItStarts) {
  // Check values known by hand: "123456789" and the pangram (43 bytes,
  // so that the eight-byte steps and the bytes left over both count).
  const Bytes pangram = B("The quick brown fox jumps over the lazy dog");
  struct Known {
    Bytes text;
    std::uint32_t crc;
  };
  const Known known[] = {{kCheckString, 0xCBF43926u}, {pangram, 0x414FA339u}, {Bytes{}, 0x00000000u}};
  const Crc32Check crc32;
  for (const Known& k : known) {
    const std::span<const std::uint8_t> all(k.text);
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
      for (std::size_t second = cut; second <= all.size(); second += 3) {
        SCOPED_TRACE(testing::Message() << k.text.size() << " bytes cut at " << cut << " and " << second);
        std::uint32_t value = crc32.Update(all.first(cut), 0xFFFFFFFFu);
        value = crc32.Update(all.subspan(cut, second - cut), value);
        value = crc32.Update(all.subspan(second), value);
        EXPECT_EQ(~value, k.crc);
      }
    }
    // The same bytes at every offset from an eight-byte boundary.
    for (std::size_t offset = 0; offset < 8; ++offset) {
      Bytes shifted(offset, 0xAA);
      shifted.insert(shifted.end(), k.text.begin(), k.text.end());
      EXPECT_EQ(~crc32.Update(std::span<const std::uint8_t>(shifted).subspan(offset), 0xFFFFFFFFu), k.crc) << offset;
    }
  }
  // Blocks of every length up to a few steps, against the bit-at-a-time
  // routine, including the four check bytes that leave the residue.
  std::mt19937 random(11);
  for (std::size_t length = 0; length <= 40; ++length) {
    Bytes block(length);
    for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
    EXPECT_EQ(crc32.Update(block, 0xFFFFFFFFu), test::BitCrc32(block)) << length;
    EXPECT_EQ(crc32.Update(block + test::Crc32Bytes(~test::BitCrc32(block)), 0xFFFFFFFFu), 0xDEBB20E3u) << length;
  }
}

}  // namespace
}  // namespace kestrova
