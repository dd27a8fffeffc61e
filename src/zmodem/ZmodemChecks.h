#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kestrova {

// The error checks of ZMODEM frames, as small polymorphic objects: each
// knows its width, and Update folds bytes into a running value.
class ErrorCheck {
 public:
  ErrorCheck() : ErrorCheck(8) {}
  virtual ~ErrorCheck() = default;
  ErrorCheck(const ErrorCheck&) = delete;
  ErrorCheck& operator=(const ErrorCheck&) = delete;

  // The plain check: the sum of the bytes modulo 256; the initial value is
  // not used.
  virtual std::uint32_t Update(std::span<const std::uint8_t> bytes, std::uint32_t initial) const;
  int Width() const { return width_; }

 protected:
  explicit ErrorCheck(int width) : width_(width) {}

 private:
  int width_;
};

namespace crc {

// The tables are worked out from the polynomials when the program is
// compiled, so there is no hand-copied table to get a digit wrong in.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table(std::uint16_t polynomial) {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    auto value = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x8000) ? static_cast<std::uint16_t>((value << 1) ^ polynomial)
                               : static_cast<std::uint16_t>(value << 1);
    }
    table[i] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> MakeCrc32Table(std::uint32_t reflectedPolynomial) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ reflectedPolynomial : value >> 1;
    table[i] = value;
  }
  return table;
}

// Eight tables for folding eight bytes at a time ("slicing by 8"): entry
// i of table k is the register after byte i and then k zero bytes, so the
// eight lookups of one step stand for eight steps of the one-byte table.
// A data byte costs about one lookup then, instead of a lookup that waits
// for the one before it.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrc32Slices(const std::array<std::uint32_t, 256>& base) {
  std::array<std::array<std::uint32_t, 256>, 8> slices{};
  slices[0] = base;
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = slices[k - 1][i];
      slices[k][i] = (previous >> 8) ^ base[previous & 0xFF];
    }
  }
  return slices;
}

// CRC-16 in its XMODEM form: x^16 + x^12 + x^5 + 1, most significant bit
// first, no reflection, no final inversion.
inline constexpr std::array<std::uint16_t, 256> kCrc16Table = MakeCrc16Table(0x1021);
// The IEEE 802.3 CRC-32 in its reflected form.
inline constexpr std::array<std::uint32_t, 256> kCrc32Table = MakeCrc32Table(0xEDB88320u);
inline constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrc32Slices = MakeCrc32Slices(kCrc32Table);

// The CRC-32 register after folding `bytes` into `value`, eight bytes a
// step; no inversion either way.
std::uint32_t FoldCrc32(std::span<const std::uint8_t> bytes, std::uint32_t value);

}  // namespace crc

// CRC-16/XMODEM. Callers start from 0; a block followed by its two check
// bytes (most significant first) folds to 0.
class Crc16Check : public ErrorCheck {
 public:
  Crc16Check() : ErrorCheck(16) {}
  std::uint32_t Update(std::span<const std::uint8_t> bytes, std::uint32_t initial) const override;
  static constexpr std::uint16_t UpdateByte(std::uint8_t byte, std::uint16_t value) {
    return static_cast<std::uint16_t>((value << 8) ^ crc::kCrc16Table[((value >> 8) ^ byte) & 0xFF]);
  }
};

// CRC-32 as IEEE 802.3 defines it, folded without inversion: callers start
// from 0xFFFFFFFF and invert the value they send; a block followed by its
// four check bytes (least significant first) folds to zm::kCrc32Residue.
class Crc32Check : public ErrorCheck {
 public:
  Crc32Check() : ErrorCheck(32) {}
  std::uint32_t Update(std::span<const std::uint8_t> bytes, std::uint32_t initial) const override;
  static constexpr std::uint32_t UpdateByte(std::uint8_t byte, std::uint32_t value) {
    return crc::kCrc32Table[(value ^ byte) & 0xFF] ^ (value >> 8);
  }
};

}  // namespace kestrova
