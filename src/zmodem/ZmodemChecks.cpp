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
  std::uint32_t value = initial;
  for (const std::uint8_t byte : bytes) value = UpdateByte(byte, value);
  return value;
}

}  // namespace kestrova
