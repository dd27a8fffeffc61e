#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrova::quarnsim {

// The four requests of the protocol. Each is exactly 8 bytes on the line:
// "PCreqH00", "PCreqI" or "PCreqD" and the block number as an unsigned
// 16-bit little-endian value, "PCreqEnd". No terminator, no checksum.
enum class RequestKind { Header, IndexBlock, DataBlock, End };

struct Request {
  RequestKind kind = RequestKind::Header;
  std::uint16_t block = 0;  // index and data blocks only
  bool operator==(const Request&) const = default;
};

inline constexpr std::size_t kRequestSize = 8;

// Finds the requests in whatever the line delivers. A request carries no
// length and no check, so the parser trusts nothing but the fixed form: it
// looks for "PCreq" in a sliding window, takes the 8 bytes from there when
// they make one of the four requests, and otherwise drops the first byte
// and looks again. Bytes that cannot begin a request are skipped; a
// request cut over several reads is kept until its last byte comes.
class RequestParser {
 public:
  // The requests completed by these bytes, in order.
  std::vector<Request> Feed(std::span<const std::uint8_t> bytes);

  // Bytes dropped while looking for a request (noise, broken requests).
  std::uint64_t SkippedBytes() const { return skipped_; }

 private:
  std::vector<std::uint8_t> pending_;  // never more than a request's worth between calls
  std::uint64_t skipped_ = 0;
};

}  // namespace kestrova::quarnsim
