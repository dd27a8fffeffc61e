#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace kestrova {

// Bounds-checked little-endian reads over outside bytes. Every read names
// its offset and answers nothing when any of its bytes lies past the end,
// so a record cut short can never be read beyond.
class ByteView {
 public:
  explicit ByteView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }

  std::optional<std::uint8_t> U8(std::size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<int> S8(std::size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return static_cast<std::int8_t>(bytes_[offset]);
  }
  std::optional<std::uint16_t> U16(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::optional<int> S16(std::size_t offset) const {
    const auto value = U16(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
  }
  std::optional<std::uint32_t> U32(std::size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
  }
  std::optional<float> F32(std::size_t offset) const {
    const auto bits = U32(offset);
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(*bits);
  }

  // A text of at most maxChars bytes from offset, ended early by a NUL byte
  // or by the end of the bytes. Nothing when offset itself is past the end.
  std::optional<std::string> Text(std::size_t offset, std::size_t maxChars) const {
    if (offset > bytes_.size()) return std::nullopt;
    const std::size_t available = std::min(maxChars, bytes_.size() - offset);
    const auto* begin = bytes_.data() + offset;
    const void* nul = std::memchr(begin, 0, available);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - begin) : available;
    return std::string(reinterpret_cast<const char*>(begin), length);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace kestrova
