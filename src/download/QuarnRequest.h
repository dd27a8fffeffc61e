#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comlink/LinkChannel.h"
#include "platform/TickClock.h"

namespace kestrova {

// Where the request protocol puts what it receives, in order: the data
// status header, the index table, the record data. The download writes
// "data.qn"; a test may keep the bytes in memory.
class QuarnOutput {
 public:
  virtual ~QuarnOutput() = default;
  // 0, or a negative errno value.
  virtual int Write(std::span<const std::uint8_t> bytes) = 0;
  // Everything has been written.
  virtual void Close() {}
};

// "data.qn" on disk: created (an older one truncated) for writing, never
// through a link planted under its name.
class QuarnFile final : public QuarnOutput {
 public:
  QuarnFile() = default;
  ~QuarnFile() override;
  QuarnFile(const QuarnFile&) = delete;
  QuarnFile& operator=(const QuarnFile&) = delete;

  // 0, or a negative errno value.
  int Open(const std::string& path);
  int Write(std::span<const std::uint8_t> bytes) override;
  void Close() override;
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// One 209-byte reply: 6 bytes not interpreted, a 200-byte payload, one byte
// not interpreted, and the 16-bit additive checksum of the 207 bytes before
// it. Every field is read through the bounds-checked reader.
class QuarnReply {
 public:
  static constexpr std::size_t kSize = 209;
  static constexpr std::size_t kPayloadOffset = 6;
  static constexpr std::size_t kPayloadSize = 200;
  static constexpr std::size_t kChecksumOffset = 207;
  // The data status header: the first 80 bytes of the header's payload.
  static constexpr std::size_t kHeaderSize = 80;

  explicit QuarnReply(std::span<const std::uint8_t, kSize> bytes) : bytes_(bytes) {}

  bool Valid() const;
  std::span<const std::uint8_t> Payload() const { return bytes_.subspan(kPayloadOffset, kPayloadSize); }
  // The header reply's fields: the family ("QBX", "Zvk" or anything else
  // the equipment says), T (the index table's size) and D (the record
  // data's size).
  std::string Family() const;
  std::uint16_t IndexSize() const;
  std::uint32_t DataSize() const;

 private:
  std::span<const std::uint8_t, kSize> bytes_;
};

// The request protocol of the request-protocol equipment: the header, the
// index blocks (data-logger families only), the data blocks, the end
// request; each reply assembled from what the line has, checked, and its
// payload written to the output.
//
// Two calls drive it. Tick() is the download's 50 ms timer: it counts the
// idle ticks (a request unanswered after 11 of them, 550 ms, is sent
// again) and sends the requests that wait for a tick. OnInput() is any
// other wake - the port has bytes, or the time WakeAtMs() named has come -
// and never counts a tick. A block accepted sends the next request at
// once, in the same call: a reply is complete the moment its last byte is
// read, and the equipment can start the next one right away.
//
// Bytes come no faster than the line carries them, so a host need not
// wake for each: until the reply can be complete at the line's speed
// (WakeAtMs) it sleeps, and only then watches the port (WatchInput) for
// what is still missing.
//
// An invalid reply means the replies may be out of step with the requests
// (a byte the line doubled or lost): what is waiting and what still comes
// is thrown away until the line has been quiet for kQuietMs, and only then
// does the request go out again. A reply to a request that had to be sent
// again is followed by the same wait, a reply's time on the line longer:
// the earlier request's answer may only have been held up, and its twin
// must not be taken for the next block.
class QuarnRequest {
 public:
  enum Step : int {
    kHeaderRequest = 1,
    kHeaderReply = 2,
    kIndexRequest = 3,
    kIndexReply = 4,
    kDataRequest = 5,
    kDataReply = 6,
    kDone = 7,
    kFailed = 99,
  };
  enum class Failure { kNone, kInvalidFormat, kWriteFailed };

  struct Options {
    // Ask for every block twice and take it only when two valid replies
    // agree: the additive checksum misses two flips of the same bit
    // weight in opposite directions.
    bool verifyBlocks = false;
  };

  static constexpr std::size_t kRequestSize = 8;
  static constexpr int kIdleTicksLimit = 10;
  // The quiet that ends a drain. A byte takes 1.04 ms at 9600 baud and
  // the equipment sends a reply without gaps, but USB serial adapters hand
  // bytes on in bursts up to their 16 ms latency timer apart: 40 ms is
  // more than two such bursts, still short against a reply's 218 ms.
  static constexpr std::uint64_t kQuietMs = 40;
  // At most this many differing valid replies of one block are kept in
  // verify mode, waiting for one to be repeated.
  static constexpr std::size_t kMaxCandidates = 4;

  QuarnRequest(LinkChannel& channel, QuarnOutput& output, const TickClock& clock, Options options);

  void Tick();
  void OnInput();

  Step CurrentStep() const { return step_; }
  Failure FailureKind() const { return failure_; }
  int WriteError() const { return writeError_; }  // a negative errno, with kWriteFailed
  const std::string& StatusText() const { return status_; }
  int Retries() const { return retries_; }
  // When the last valid reply came (at first: when the protocol started).
  std::uint64_t LastValidReplyAtMs() const { return lastValidAtMs_; }

  // What a host waits for besides the timer: bytes on the port while
  // WatchInput(), and OnInput at WakeAtMs() (always in the future).
  bool WatchInput() const;
  std::optional<std::uint64_t> WakeAtMs() const;
  bool Draining() const { return draining_; }

  // Progress: blocks of the index and data (N, known from the header's T
  // and D; 0 before), and how many are in.
  int TotalBlocks() const { return totalBlocks_; }
  int BlocksDone() const { return blocksDone_; }
  // "block n of N, 12 s left": the time the blocks still to come need at
  // the line's speed; empty before the header came.
  std::string ProgressText() const;
  // 0 to 1, or negative before the header came.
  double ProgressFraction() const;
  // Milliseconds of line time per block: the request and its reply, each
  // byte ten bits (8N1) at the line's speed; twice that in verify mode.
  std::uint64_t BlockLineMs() const;
  // Milliseconds that `bytes` need on the line, rounded up.
  std::uint64_t LineMs(std::size_t bytes) const;

 private:
  void Advance(bool timerTick);
  void RequestStep(bool timerTick);
  void ReplyStep(bool timerTick);
  void Send(const char* kind, int block);
  void OnReply();
  // Verify mode: true when the reply repeats one kept for this block.
  bool Confirmed(const QuarnReply& reply);
  void TakeHeader(const QuarnReply& reply);
  void AcceptBlock(const QuarnReply& reply);
  void PrepareDataBlocks();
  // Drops what comes until the line has been quiet for `quietMs`.
  void StartDrain(std::uint64_t quietMs);
  // Reads and drops what is waiting; true when the line has been quiet
  // long enough.
  bool DrainQuiet();
  bool WriteOut(std::span<const std::uint8_t> bytes);

  LinkChannel& channel_;
  QuarnOutput& output_;
  const TickClock& clock_;
  Options options_;

  Step step_ = kHeaderRequest;
  Failure failure_ = Failure::kNone;
  int writeError_ = 0;
  std::string status_;
  std::array<std::uint8_t, QuarnReply::kSize> reply_{};
  std::size_t replyPos_ = 0;
  int idleTicks_ = 0;
  std::uint16_t retries_ = 0;
  int block_ = 0;
  int lastBlock_ = 0;
  long remaining_ = 0;
  std::uint32_t dataSize_ = 0;
  std::uint64_t replyDueAtMs_ = 0;  // when the reply can be complete, at the earliest
  bool draining_ = false;
  std::uint64_t lastNoiseAtMs_ = 0;
  std::uint64_t drainQuietMs_ = kQuietMs;
  std::uint64_t lastValidAtMs_ = 0;
  std::vector<std::vector<std::uint8_t>> candidates_;
  int totalBlocks_ = 0;
  int blocksDone_ = 0;
};

// "12 s left", "2 min 05 s left": whole seconds, rounded up.
std::string TimeLeftText(std::uint64_t milliseconds);

}  // namespace kestrova
