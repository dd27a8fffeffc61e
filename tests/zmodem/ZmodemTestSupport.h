#pragma once

// A scripted line for the ZMODEM tests: bytes arrive at given times on a
// virtual clock, what is sent is recorded, and every wait moves the clock
// on by a millisecond.
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "comlink/LinkChannel.h"
#include "support/VirtualClock.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ScriptPort final : public SerialLink {
 public:
  explicit ScriptPort(VirtualClock& clock) : clock_(clock) {
    SetLastError(linkerr::kGeneral);  // the channel then builds no line settings on this port
  }
  // `bytes` become readable at `atMs` (times must not go backwards).
  void Feed(std::span<const std::uint8_t> bytes, std::uint64_t atMs = 0) {
    for (const std::uint8_t byte : bytes) incoming_.push_back({atMs, byte});
  }
  int Idle() override {
    ++clock_.now;
    return 0;
  }
  LinkStatus GetStatus(int) override {
    LinkStatus status;
    status.rxCount = Waiting();
    return status;
  }
  int GetByte() override {
    if (incoming_.empty() || incoming_.front().at > clock_.now) return linkerr::kNoByte;
    const int byte = incoming_.front().byte;
    incoming_.pop_front();
    return byte;
  }
  int Write(std::span<const std::uint8_t> bytes) override {
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    if (afterWrite) afterWrite();
    return static_cast<int>(bytes.size());
  }
  int PutByte(std::uint8_t byte) override {
    sent.push_back(byte);
    if (afterWrite) afterWrite();
    return 0;
  }
  // The driver's receive queue is what has arrived so far; what is still
  // on its way is not in it. What is sent leaves at once, so there is
  // never a transmit queue to discard: those purges are only counted.
  int Purge(int direction, int) override {
    if (direction != 0) {
      ++outputPurges;
      return 0;
    }
    while (!incoming_.empty() && incoming_.front().at <= clock_.now) incoming_.pop_front();
    return 0;
  }
  int Waiting() const {
    int count = 0;
    for (const auto& entry : incoming_) {
      if (entry.at > clock_.now) break;
      ++count;
    }
    return count;
  }
  std::size_t Left() const { return incoming_.size(); }

  Bytes sent;
  int outputPurges = 0;
  // Called after each write: a test's peer answers from here.
  std::function<void()> afterWrite;

 private:
  struct Entry {
    std::uint64_t at;
    std::uint8_t byte;
  };
  VirtualClock& clock_;
  std::deque<Entry> incoming_;
};

class RecordingStatus final : public TransferStatus {
 public:
  void Message(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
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
  ScriptPort port{clock};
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
inline void FeedAs(ScriptPort& port, const Bytes& bytes, Feeding feeding, unsigned seed = 1, std::uint64_t start = 0) {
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

// The escaping rule as the protocol states it: these nine bytes go as
// ZDLE, byte ^ 0x40.
inline Bytes Escaped(std::span<const std::uint8_t> bytes) {
  Bytes out;
  for (const std::uint8_t byte : bytes) {
    switch (byte) {
      case 0x0D:
      case 0x10:
      case 0x11:
      case 0x13:
      case 0x18:
      case 0x8D:
      case 0x90:
      case 0x91:
      case 0x93:
        out.push_back(0x18);
        out.push_back(static_cast<std::uint8_t>(byte ^ 0x40));
        break;
      default:
        out.push_back(byte);
    }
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
