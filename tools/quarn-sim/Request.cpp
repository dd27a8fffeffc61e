#include "quarn-sim/Request.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrova::quarnsim {
namespace {

constexpr std::array<std::uint8_t, 5> kPrefix = {'P', 'C', 'r', 'e', 'q'};

// The request in the 8 bytes that begin with the prefix, if they make one.
std::optional<Request> Decode(std::span<const std::uint8_t, kRequestSize> bytes) {
  const auto tail = [&](char a, char b, char c) { return bytes[5] == a && bytes[6] == b && bytes[7] == c; };
  const auto block = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  if (tail('H', '0', '0')) return Request{RequestKind::Header, 0};
  if (tail('E', 'n', 'd')) return Request{RequestKind::End, 0};
  if (bytes[5] == 'I') return Request{RequestKind::IndexBlock, block};
  if (bytes[5] == 'D') return Request{RequestKind::DataBlock, block};
  return std::nullopt;
}

// How many of the last bytes could be the start of the prefix, which the
// next read may complete.
std::size_t PartialPrefixAtEnd(std::span<const std::uint8_t> bytes) {
  for (std::size_t length = std::min(bytes.size(), kPrefix.size() - 1); length > 0; --length) {
    if (std::equal(bytes.end() - static_cast<std::ptrdiff_t>(length), bytes.end(), kPrefix.begin())) return length;
  }
  return 0;
}

}  // namespace

std::vector<Request> RequestParser::Feed(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  std::vector<Request> found;
  std::size_t at = 0;
  for (;;) {
    const auto rest = std::span<const std::uint8_t>(pending_).subspan(at);
    const auto start = std::search(rest.begin(), rest.end(), kPrefix.begin(), kPrefix.end());
    if (start == rest.end()) {
      const std::size_t keep = PartialPrefixAtEnd(rest);
      skipped_ += rest.size() - keep;
      at = pending_.size() - keep;
      break;
    }
    const auto offset = static_cast<std::size_t>(start - rest.begin());
    skipped_ += offset;
    at += offset;
    if (pending_.size() - at < kRequestSize) break;  // the rest is still on its way
    if (const auto request = Decode(std::span<const std::uint8_t>(pending_).subspan(at).first<kRequestSize>())) {
      found.push_back(*request);
      at += kRequestSize;
    } else {
      ++skipped_;  // "PCreq" and something else: look again one byte on
      ++at;
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return found;
}

}  // namespace kestrova::quarnsim
