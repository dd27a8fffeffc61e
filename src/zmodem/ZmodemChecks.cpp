#include "zmodem/ZmodemChecks.h"

namespace kestrova {

std::uint32_t ErrorCheck::Update(std::span<const std::uint8_t> bytes, std::uint32_t /*initial*/) const {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return sum & 0xFF;
}

std::uint32_t Crc16Check::Update(std::span<const std::uint8_t> bytes, std::uint32_t initial) const {
  auto value = static_cast<std::uint16_t>(initial);
  for (const std::uint8_t byte : bytes) value = UpdateByte(byte, value);
  return value;
}

std::uint32_t Crc32Check::Update(std::span<const std::uint8_t> bytes, std::uint32_t initial) const {
  return crc::FoldCrc32(bytes, initial);
}

namespace crc {

std::uint32_t FoldCrc32(std::span<const std::uint8_t> bytes, std::uint32_t value) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  const auto& t = kCrc32Slices;
  // The register is reflected, so the bytes are taken least significant
  // first whatever the machine's byte order: no loads of whole words.
  while (n >= 8) {
    const std::uint32_t low = value ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                       static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    value = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) value = Crc32Check::UpdateByte(*p++, value);
  return value;
}

}  // namespace crc

}  // namespace kestrova
