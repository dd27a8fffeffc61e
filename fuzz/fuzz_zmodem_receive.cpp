// Feeds arbitrary bytes to the ZMODEM receiver as if a sender had put them
// on the line. The first byte chooses the options and how the rest arrives:
//   bit 0     error limit 10 (clear) or 1, as the data logger download uses
//   bit 1     resume option 1 (clear) or 0
//   bits 2-3  0 all at once; 1 in pieces with gaps of a few milliseconds;
//             2 gaps of up to three seconds; 3 gaps mostly short, some
//             near the 2.5 s a byte may take, some near the ten seconds
//             a pad is waited for
//   bits 4-7  seed of the cut points and gaps
// The line runs on a virtual clock: every Idle is one millisecond, so ten
// seconds of waiting for a pad are ten thousand cheap calls.
//
// Receive must return, with the status error, and must send the cancel
// sequence on every failure but a cancel by the sender; success can only
// come from the sender's ZFIN, answered last. Every file is written as a
// plain file in the receive folder and holds no more than the bytes fed;
// no file stays open afterwards; no message is longer than its buffer; and
// the clock stays within what the time-outs allow.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comlink/FileTransfer.h"
#include "comlink/LinkChannel.h"
#include "comlink/SerialLink.h"
#include "platform/TickClock.h"
#include "zmodem/ZmodemTransfer.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_zmodem_receive: %s\n", what);
  std::abort();
}

[[noreturn]] void Fail(const char* what, int result) {
  std::fprintf(stderr, "fuzz_zmodem_receive: %s (Receive gave %d)\n", what, result);
  std::abort();
}

// Longest gaps the sender may leave: the byte time-out inside a frame and
// the ten one-second pad waits, each missed or met by a little.
constexpr std::uint64_t kByteTimeoutMs = 2500;
constexpr std::uint64_t kPadWaitTotalMs = 10 * 1000;
// Virtual time spent on gaps is capped so that a long input stays fast;
// what is left after the cap arrives at once.
constexpr std::uint64_t kGapBudgetMs = 300 * 1000;
// Empty polls of the port in a row without the clock moving: a loop that
// neither reads a byte nor waits would spin for ever.
constexpr long kSpinLimit = 100000;

class VirtualClock final : public kestrova::TickClock {
 public:
  std::uint64_t NowMs() const override { return now; }
  std::uint64_t now = 0;
};

// A line without a device: bytes become readable at their scheduled times,
// what is sent is only looked at for the cancel sequence and kept as the
// last write, and every Idle moves the clock on by a millisecond.
class FuzzPort final : public kestrova::SerialLink {
 public:
  explicit FuzzPort(VirtualClock& clock) : clock_(clock) {
    // The channel builds no line settings or monitor on a port that
    // reports an error; this port has no line to set.
    SetLastError(kestrova::linkerr::kGeneral);
  }

  void Schedule(std::span<const std::uint8_t> bytes, std::span<const std::uint64_t> at) {
    bytes_.assign(bytes.begin(), bytes.end());
    at_.assign(at.begin(), at.end());
  }
  void SetClockLimit(std::uint64_t limit) { limit_ = limit; }

  int Idle() override {
    if (++clock_.now > limit_) Fail("the virtual clock passed the bound the time-outs allow");
    spins_ = 0;
    return 0;
  }
  kestrova::LinkStatus GetStatus(int) override {
    Spin();
    kestrova::LinkStatus status;
    status.rxCount = static_cast<int>(Arrived() - head_);
    return status;
  }
  int GetByte() override {
    if (Arrived() == head_) {
      Spin();
      return kestrova::linkerr::kNoByte;
    }
    spins_ = 0;
    return bytes_[head_++];
  }
  int Write(std::span<const std::uint8_t> bytes) override {
    Sent(bytes);
    return static_cast<int>(bytes.size());
  }
  int PutByte(std::uint8_t byte) override {
    const std::uint8_t one[1] = {byte};
    Sent(one);
    return 0;
  }
  // What has arrived, as one run for the receiver's bulk reading.
  std::span<const std::uint8_t> Buffered() override {
    const std::size_t end = Arrived();
    if (end == head_) Spin();
    return {bytes_.data() + head_, end - head_};
  }
  void Consume(std::size_t count) override {
    head_ += std::min(count, Arrived() - head_);
    spins_ = 0;
  }
  // Only what has arrived is in the driver's queue to drop.
  int Purge(int direction, int) override {
    if (direction == 0) head_ = Arrived();
    return 0;
  }

  bool cancelSent = false;
  std::vector<std::uint8_t> lastWrite;

 private:
  std::size_t Arrived() {
    while (arrived_ < at_.size() && at_[arrived_] <= clock_.now) ++arrived_;
    return arrived_;
  }
  void Spin() {
    if (++spins_ > kSpinLimit) Fail("the receiver polls the line without waiting");
  }
  void Sent(std::span<const std::uint8_t> bytes) {
    lastWrite.assign(bytes.begin(), bytes.end());
    // The cancel sequence begins with ten CANs; no header the receiver
    // sends holds more than one.
    for (const std::uint8_t byte : bytes) {
      cansInARow_ = byte == 0x18 ? cansInARow_ + 1 : 0;
      if (cansInARow_ >= 8) cancelSent = true;
    }
  }

  VirtualClock& clock_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint64_t> at_;
  std::size_t head_ = 0;
  std::size_t arrived_ = 0;
  std::uint64_t limit_ = 0;
  long spins_ = 0;
  int cansInARow_ = 0;
};

class CheckedStatus final : public kestrova::TransferStatus {
 public:
  // Messages are formatted into an 84-character buffer.
  void Message(const std::string& text) override {
    if (text.size() > 83) Fail("a message longer than its buffer");
  }
};

// A small generator of its own, so that the cuts do not depend on the
// standard library's distributions.
class Cuts {
 public:
  explicit Cuts(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::uint32_t Next(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % bound;
  }

 private:
  std::uint32_t state_;
};

// Arrival times of `count` bytes for feeding `mode`: nondecreasing, each
// piece of 1 to 64 bytes arriving together. The first byte comes a
// millisecond after the start, when the receiver has discarded what was
// waiting on the line and said that it is ready.
std::vector<std::uint64_t> Arrivals(std::size_t count, int mode, std::uint32_t seed) {
  constexpr std::uint64_t kStartMs = 1;
  std::vector<std::uint64_t> at(count, kStartMs);
  if (mode == 0) return at;
  Cuts cuts(seed);
  std::uint64_t now = kStartMs;
  std::uint64_t gaps = 0;
  std::size_t i = 0;
  while (i < count) {
    const std::size_t piece = std::min<std::size_t>(count - i, 1 + cuts.Next(64));
    for (std::size_t k = 0; k < piece; ++k) at[i + k] = now;
    i += piece;
    std::uint64_t gap = 1 + cuts.Next(30);
    if (mode == 2) {
      gap = 1 + cuts.Next(3000);
    } else if (mode == 3) {
      switch (cuts.Next(8)) {
        case 0:
          gap = kByteTimeoutMs - 100 + cuts.Next(200);
          break;
        case 1:
          gap = kPadWaitTotalMs - 1000 + cuts.Next(2000);
          break;
        default:
          break;
      }
    }
    if (gaps + gap > kGapBudgetMs) gap = 0;
    gaps += gap;
    now += gap;
  }
  return at;
}

// The receive folder is two levels below a private folder, so that a name
// that climbs one or two levels out lands where it is seen. It is the
// current directory only while a transfer runs: libFuzzer reads its corpus
// and writes its findings by paths relative to where it was started.
struct Scratch {
  std::string root;
  std::string up;
  std::string receive;
  int started = -1;  // the directory the fuzzer was started in
};

void RemoveScratch();

const Scratch& Folders() {
  static const Scratch scratch = [] {
    std::string root = "/tmp/fuzz-zmodem-receive-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) Fail("no scratch folder");
    Scratch s{root, root + "/up", root + "/up/receive"};
    if (::mkdir(s.up.c_str(), 0700) != 0 || ::mkdir(s.receive.c_str(), 0700) != 0) Fail("no receive folder");
    s.started = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.started < 0) Fail("cannot keep the starting directory");
    return s;
  }();
  static const bool registered = std::atexit(RemoveScratch) == 0;
  (void)registered;
  return scratch;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) Fail("cannot list a scratch folder");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes everything below `folder`, subfolders too, without following
// symbolic links.
void Empty(const std::string& folder) {
  for (const std::string& name : Entries(folder)) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      Empty(path);
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }
}

// At a normal end only: after a failed check the folders stay to be looked at.
void RemoveScratch() {
  const Scratch& scratch = Folders();
  Empty(scratch.root);
  ::rmdir(scratch.root.c_str());
}

std::size_t OpenDescriptors() {
  return Entries("/proc/self/fd").size();
}

}  // namespace

// libFuzzer writes its findings relative to the current directory, which
// is the receive folder while a transfer runs (and is emptied after it):
// unless told otherwise, they go where the fuzzer was started.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::string_view((*argv)[i]).starts_with("-artifact_prefix=")) return 0;
  }
  char* started = ::getcwd(nullptr, 0);
  if (started == nullptr) return 0;
  static std::string prefix = std::string("-artifact_prefix=") + started + "/";
  std::free(started);
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.push_back(prefix.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& scratch = Folders();
  const std::uint8_t options = size > 0 ? data[0] : 0;
  const std::span<const std::uint8_t> stream =
      size > 0 ? std::span(data + 1, size - 1) : std::span<const std::uint8_t>();
  const int errorLimit = (options & 1) != 0 ? 1 : 10;
  const int resumeOption = (options & 2) != 0 ? 0 : 1;
  const std::vector<std::uint64_t> at = Arrivals(stream.size(), (options >> 2) & 3, options >> 4);

  // Until the last byte has come, every wait ends when a byte arrives; each
  // byte may then bring at most one fixed pause or byte time-out (the
  // longest, after a ZFIN, is 2.5 s). After that only time-outs are left,
  // each counted against the error limit: a frame cut short (2.5 s) and the
  // pad waits (10 s), then the final second of the clean-up. Doubled.
  const std::uint64_t lastArrival = at.empty() ? 0 : at.back();
  const std::uint64_t limit = lastArrival + kByteTimeoutMs * (stream.size() + 1) +
                              2 * static_cast<std::uint64_t>(errorLimit + 1) * (kPadWaitTotalMs + kByteTimeoutMs) +
                              10 * 1000;

  const std::size_t descriptors = OpenDescriptors();
  if (::chdir(scratch.receive.c_str()) != 0) Fail("cannot enter the receive folder");
  VirtualClock clock;
  FuzzPort port(clock);
  port.Schedule(stream, at);
  port.SetClockLimit(limit);
  {
    kestrova::LinkChannel channel(port, clock);
    CheckedStatus status;
    kestrova::ZmodemTransfer transfer(channel, &status);
    transfer.errorLimit = errorLimit;
    transfer.resumeOption = resumeOption;
    const int result = transfer.Receive(nullptr);
    if (::fchdir(scratch.started) != 0) Fail("cannot go back to the starting directory");
    if (result != status.error) Fail("Receive did not return the status error", result);
    if (result > 0) Fail("a positive outcome", result);
    if (result == kestrova::xfer::kCancelled && port.cancelSent) Fail("cancel sequence sent back to a cancel", result);
    if (result < 0 && result != kestrova::xfer::kCancelled && !port.cancelSent) {
      Fail("a failure without the cancel sequence", result);
    }
    if (result == 0) {
      if (port.cancelSent) Fail("cancel sequence sent on success", result);
      // The answer to the sender's ZFIN: a hex ZFIN header with zero data,
      // CRC 0x022d, CR LF and no XON.
      static constexpr std::string_view kZfin =
          "**\x18"
          "B0800000000022d\r\n";
      if (std::string_view(reinterpret_cast<const char*>(port.lastWrite.data()), port.lastWrite.size()) != kZfin) {
        Fail("success without ZFIN as the last answer", result);
      }
    }
    // Every file is closed by the end of the transfer.
    if (OpenDescriptors() != descriptors) Fail("a file left open after Receive", result);
  }

  if (Entries(scratch.root) != std::vector<std::string>{"up"}) Fail("a file outside the receive folder");
  if (Entries(scratch.up) != std::vector<std::string>{"receive"}) Fail("a file outside the receive folder");
  std::uintmax_t written = 0;
  for (const std::string& name : Entries(scratch.receive)) {
    struct stat info {};
    if (::lstat((scratch.receive + "/" + name).c_str(), &info) != 0) Fail("a listed file vanished");
    if (!S_ISREG(info.st_mode)) Fail("something other than a plain file in the receive folder");
    written += static_cast<std::uintmax_t>(info.st_size);
  }
  if (written > stream.size()) Fail("more bytes in the files than were fed");
  Empty(scratch.receive);
  return 0;
}
