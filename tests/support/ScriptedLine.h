#pragma once

// The one scripted line of the serial tests: the far end is the test.
// Bytes become readable at set times on a virtual clock, every wait moves
// the clock on by a millisecond, what is written is recorded (and may be
// answered from onWrite), and a recorded trace (comlink/TracingLink.h)
// can be replayed as the far end: each reply of the trace comes after the
// write it followed there.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "comlink/SerialLink.h"
#include "comlink/TracingLink.h"
#include "support/VirtualClock.h"

namespace kestrova::test {

using Bytes = std::vector<std::uint8_t>;

class ScriptedLine final : public SerialLink {
 public:
  // `openError` other than 0: a port that could not be opened.
  explicit ScriptedLine(VirtualClock& clock, int openError = 0) : clock_(clock) { SetLastError(openError); }

  // `bytes` become readable at `atMs`; a time before the last one given
  // counts as that one.
  void Feed(std::span<const std::uint8_t> bytes, std::uint64_t atMs = 0) {
    lastAt_ = std::max(atMs, lastAt_);
    for (const std::uint8_t byte : bytes) incoming_.push_back({lastAt_, byte});
  }

  // The far end of a recorded session: what came in before our first
  // write comes at its recorded time; what came after our k-th write in
  // the trace comes after our k-th write here, as long after it as it
  // did there. A replay whose writes differ from the trace's still gets
  // the far end's replies one for each write, in their order.
  void Replay(const std::vector<TraceEntry>& trace) {
    replies_.clear();
    std::uint64_t writtenAt = 0;
    bool written = false;
    for (const TraceEntry& entry : trace) {
      if (entry.sent) {
        replies_.emplace_back();
        writtenAt = entry.atMs;
        written = true;
      } else if (!written) {
        Feed(entry.bytes, clock_.now + entry.atMs);
      } else {
        replies_.back().push_back({entry.atMs - std::min(entry.atMs, writtenAt), entry.bytes});
      }
    }
    nextReply_ = 0;
  }
  std::size_t RepliesLeft() const { return replies_.size() - nextReply_; }

  int Idle() override {
    ++clock_.now;
    return 0;
  }
  // A pause passes in one step.
  int Sleep(int milliseconds) override {
    clock_.now += static_cast<std::uint64_t>(std::max(milliseconds, 1));
    ++sleeps;
    return 0;
  }
  // What has arrived, as one run for the bulk readers.
  std::span<const std::uint8_t> Buffered() override {
    if (stagedTaken_ == staged_.size()) {
      staged_.clear();
      stagedTaken_ = 0;
    }
    while (!incoming_.empty() && incoming_.front().at <= clock_.now) {
      staged_.push_back(incoming_.front().byte);
      incoming_.pop_front();
    }
    return std::span<const std::uint8_t>(staged_).subspan(stagedTaken_);
  }
  void Consume(std::size_t count) override { stagedTaken_ += std::min(count, staged_.size() - stagedTaken_); }
  LinkStatus GetStatus(int) override {
    LinkStatus status;
    status.rxCount = Waiting();
    return status;
  }
  int RxWaiting() override { return Waiting(); }
  int GetByte() override {
    if (stagedTaken_ < staged_.size()) return staged_[stagedTaken_++];
    if (incoming_.empty() || incoming_.front().at > clock_.now) return linkerr::kNoByte;
    const int byte = incoming_.front().byte;
    incoming_.pop_front();
    return byte;
  }
  int Read(std::span<std::uint8_t> buffer) override {
    std::size_t count = 0;
    while (count < buffer.size() && stagedTaken_ < staged_.size()) buffer[count++] = staged_[stagedTaken_++];
    while (count < buffer.size() && !incoming_.empty() && incoming_.front().at <= clock_.now) {
      buffer[count++] = incoming_.front().byte;
      incoming_.pop_front();
    }
    return static_cast<int>(count);
  }
  int Write(std::span<const std::uint8_t> bytes) override {
    writes.emplace_back(bytes.begin(), bytes.end());
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    if (nextReply_ < replies_.size()) {
      for (const Reply& reply : replies_[nextReply_]) Feed(reply.bytes, clock_.now + reply.afterMs);
      ++nextReply_;
    }
    if (onWrite) onWrite(writes.back());
    return static_cast<int>(bytes.size());
  }
  int PutByte(std::uint8_t byte) override { return Write(std::span<const std::uint8_t>(&byte, 1)) == 1 ? 0 : -1; }
  // The driver's receive queue is what has arrived so far; what is still
  // on its way is not in it. What is written leaves at once, so there is
  // never a transmit queue to discard: those purges are only counted.
  int Purge(int direction, int) override {
    if (direction != 0) {
      ++outputPurges;
      return 0;
    }
    staged_.clear();
    stagedTaken_ = 0;
    while (!incoming_.empty() && incoming_.front().at <= clock_.now) incoming_.pop_front();
    return 0;
  }
  int SetLineParameters(int, char, int, int) override { return 0; }
  void GetLineParameters(int& baud, char& parity, int& dataBits, int& stopBits) override {
    baud = 9600;
    parity = 'N';
    dataBits = 8;
    stopBits = 1;
  }
  int GetLineSnapshot(std::span<std::uint8_t, 4> snapshot) override {
    std::fill(snapshot.begin(), snapshot.end(), 0);
    return 0;
  }
  int SetFlowControl(int, int) override { return 0; }
  int GetFlowControl(int& rx, int& tx) override {
    rx = tx = 0;
    return 0;
  }
  void RefreshModemStatus() override {}

  // The bytes that have arrived and are not yet read.
  int Waiting() const {
    int count = static_cast<int>(staged_.size() - stagedTaken_);
    for (const auto& entry : incoming_) {
      if (entry.at > clock_.now) break;
      ++count;
    }
    return count;
  }
  // The bytes still to come or to be read.
  std::size_t Left() const { return incoming_.size() + staged_.size() - stagedTaken_; }

  std::vector<Bytes> writes;  // each write, in order
  Bytes sent;                 // everything written, in one
  int outputPurges = 0;
  int sleeps = 0;  // pauses taken
  // Called after each write: a test's far end answers from here.
  std::function<void(const Bytes&)> onWrite;

 private:
  struct Entry {
    std::uint64_t at;
    std::uint8_t byte;
  };
  struct Reply {
    std::uint64_t afterMs;
    Bytes bytes;
  };
  VirtualClock& clock_;
  std::deque<Entry> incoming_;
  // Arrived bytes moved out of incoming_ to be shown as one run.
  std::vector<std::uint8_t> staged_;
  std::size_t stagedTaken_ = 0;
  std::uint64_t lastAt_ = 0;
  std::vector<std::vector<Reply>> replies_;
  std::size_t nextReply_ = 0;
};

}  // namespace kestrova::test
