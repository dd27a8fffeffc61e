#pragma once

// What the ZMODEM tests share: the scripted line (support/ScriptedLine.h)
// at both ends, the framing layer opened up, ways of feeding bytes, and
// independent forms of the checks and the escaping.
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "comlink/LinkChannel.h"
#include "support/ScriptedLine.h"
#include "support/VirtualClock.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova::test {

inline Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RecordingStatus final : public TransferStatus {
 public:
  void Message(const std::string& text) override { messages.push_back(text); }
  void OfferRefused(const RefusedOffer& offer) override { refusedAsTheyCame.push_back(offer); }
  std::vector<std::string> messages;
  std::vector<RefusedOffer> refusedAsTheyCame;
};

// Opens the state the framing layer keeps, for setting up and checking.
class TestZmodem final : public ZmodemTransfer {
 public:
  using ZmodemTransfer::BeginOutput;
  using ZmodemTransfer::canCount_;
  using ZmodemTransfer::dataBuffer_;
  using ZmodemTransfer::garbageCount_;
  using ZmodemTransfer::headerFormat_;
  using ZmodemTransfer::remoteFlags_;
  using ZmodemTransfer::ZmodemTransfer;
};

// One end of a line: clock, port, channel, status and transfer.
struct Side {
  VirtualClock clock;
  ScriptedLine port{clock};
  LinkChannel channel{port, clock};
  RecordingStatus status;
  TestZmodem z{channel, &status};
};

enum class Feeding { kWhole, kByteByByte, kRandomCuts };

inline const char* Name(Feeding feeding) {
  switch (feeding) {
    case Feeding::kWhole:
      return "whole";
    case Feeding::kByteByByte:
      return "byte by byte";
    case Feeding::kRandomCuts:
      return "random cuts";
  }
  return "?";
}

// Feeds `bytes` from `start` on: whole, one byte every few milliseconds,
// or in pieces cut at seeded random points with random gaps; gaps stay
// well inside the 2.5 s a byte inside a frame may take.
inline void FeedAs(ScriptedLine& port, const Bytes& bytes, Feeding feeding, unsigned seed = 1,
                   std::uint64_t start = 0) {
  if (feeding == Feeding::kWhole) {
    port.Feed(bytes, start);
    return;
  }
  std::mt19937 random(seed);
  std::uint64_t at = start;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t piece = 1;
    if (feeding == Feeding::kRandomCuts) piece = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    piece = std::min(piece, bytes.size() - i);
    port.Feed(std::span(bytes).subspan(i, piece), at);
    i += piece;
    at += feeding == Feeding::kRandomCuts ? std::uniform_int_distribution<std::uint64_t>(1, 300)(random) : 3;
  }
}

// Independent bit-at-a-time forms of the two CRCs, straight from their
// definitions, to check the program's tables against.
inline std::uint16_t BitCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0) {
  for (const std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) & 1) != ((byte >> bit) & 1);
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
  }
  return crc;
}

inline std::uint32_t BitCrc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0xFFFFFFFFu) {
  for (const std::uint8_t byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool low = ((crc ^ (byte >> bit)) & 1) != 0;
      crc >>= 1;
      if (low) crc ^= 0xEDB88320u;
    }
  }
  return crc;
}

// The escaping rule as the protocol states it: ZDLE and the six
// flow-control bytes go as ZDLE, byte ^ 0x40; so does a carriage return
// (0x0D, 0x8D) right after '@' (0x40, 0xC0) on the line; `previous` is
// the byte on the line before the first of `bytes`.
inline Bytes Escaped(std::span<const std::uint8_t> bytes, std::uint8_t previous = 0) {
  Bytes out;
  for (const std::uint8_t byte : bytes) {
    const bool always =
        byte == 0x10 || byte == 0x11 || byte == 0x13 || byte == 0x18 || byte == 0x90 || byte == 0x91 || byte == 0x93;
    const bool afterAt = (byte == 0x0D || byte == 0x8D) && (previous == 0x40 || previous == 0xC0);
    if (always || afterAt) {
      out.push_back(0x18);
      out.push_back(static_cast<std::uint8_t>(byte ^ 0x40));
    } else {
      out.push_back(byte);
    }
    previous = out.back();
  }
  return out;
}

inline Bytes Crc16Bytes(std::uint16_t crc) {
  return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
}

inline Bytes Crc32Bytes(std::uint32_t crc) {
  return {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc >> 16),
          static_cast<std::uint8_t>(crc >> 24)};
}

}  // namespace kestrova::test
