#include "line-sim/PtyRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/StopSignals.h"
#include "line-sim/LineDirection.h"

namespace kestrova::linesim {
namespace {

// How far a direction may run ahead of the line, in bytes: scheduled slots
// plus bytes due but not yet taken by the receiving end. Past it the relay
// stops reading from the sender, whose writes then fill the kernel's pty
// buffer and block, as they would on a UART's transmit buffer (4 KiB in the
// Linux serial driver). Nothing is ever thrown away by the relay itself.
constexpr std::size_t kMaxAhead = 4096;

// After a hang-up of an end (a client that made the slave its controlling
// terminal has exited), the end is left alone this long before the relay
// opens its slave again.
constexpr LineTime kHangUpRetry = std::chrono::milliseconds(50);

LineTime MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void Complain(const std::string& what) {
  std::fprintf(stderr, "line-sim: %s\n", what.c_str());
}

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// cfmakeraw on the slave: the relay must be 8-bit clean, so no echo (it
// would loop bytes back into the relay), no CR/LF translation in either
// direction, no signal or flow-control characters, no line editing.
bool MakeRaw(int slave) {
  termios raw{};
  if (tcgetattr(slave, &raw) != 0) return false;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(slave, TCSANOW, &raw) == 0;
}

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// One pseudo-terminal pair. The relay keeps a slave fd of its own open for
// the whole run: without it the master reports a hang-up (EIO on read,
// POLLHUP) until a client opens the slave, and again each time the last
// client closes it.
class PtyEnd {
 public:
  explicit PtyEnd(char name) : name_(name) {}
  ~PtyEnd() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtyEnd(const PtyEnd&) = delete;
  PtyEnd& operator=(const PtyEnd&) = delete;

  bool Open() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      Complain(ErrnoText("openpty"));
      return false;
    }
    SetCloseOnExec(master_);
    SetCloseOnExec(slave_);
    char path[256] = {};
    if (ttyname_r(slave_, path, sizeof path) != 0) {
      Complain(ErrnoText("ttyname_r"));
      return false;
    }
    path_ = path;
    if (!MakeRaw(slave_)) {
      Complain(ErrnoText("raw mode on " + path_));
      return false;
    }
    if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
      Complain(ErrnoText("non-blocking master"));
      return false;
    }
    return true;
  }

  char Name() const { return name_; }
  const std::string& Path() const { return path_; }
  int Master() const { return master_; }
  bool HungUp() const { return hungUp_; }
  LineTime RetryAt() const { return retryAt_; }

  std::vector<std::uint8_t>& Outgoing() { return out_; }
  std::size_t OutgoingSize() const { return out_.size() - outHead_; }

  // Writes what the master takes of the bytes due for this end.
  void Flush(LineTime now) {
    while (!hungUp_ && outHead_ < out_.size()) {
      const ssize_t n = write(master_, out_.data() + outHead_, out_.size() - outHead_);
      if (n > 0) {
        outHead_ += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN) MarkHungUp(now);
        break;
      }
    }
    if (outHead_ == out_.size()) {
      out_.clear();
      outHead_ = 0;
    }
  }

  // Reads at most `limit` bytes from the master into `buffer`; 0 when there
  // is nothing to read or the end has hung up.
  std::size_t Read(std::uint8_t* buffer, std::size_t limit, LineTime now) {
    for (;;) {
      const ssize_t n = read(master_, buffer, limit);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) MarkHungUp(now);
      return 0;
    }
  }

  void MarkHungUp(LineTime now) {
    hungUp_ = true;
    retryAt_ = now + kHangUpRetry;
  }

  // Opens the slave again, which ends the master's hang-up state once the
  // client that caused it is gone; bytes waiting for this end are kept.
  void Recover(LineTime now) {
    if (slave_ >= 0) close(slave_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0 || !MakeRaw(slave_)) {
      retryAt_ = now + kHangUpRetry;
      return;
    }
    hungUp_ = false;
  }

 private:
  char name_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::vector<std::uint8_t> out_;
  std::size_t outHead_ = 0;
  bool hungUp_ = false;
  LineTime retryAt_{0};
};

// A symbolic link to an end; a symbolic link already there (left by a run
// that was killed) is replaced, anything else is refused.
bool MakeLink(const std::string& link, const std::string& target) {
  if (symlink(target.c_str(), link.c_str()) == 0) return true;
  struct stat existing {};
  if (errno == EEXIST && lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode) &&
      unlink(link.c_str()) == 0 && symlink(target.c_str(), link.c_str()) == 0) {
    return true;
  }
  Complain(ErrnoText("cannot make the link " + link));
  return false;
}

// Removes the link only while it still points at our end.
void RemoveLink(const std::string& link, const std::string& target) {
  if (link.empty()) return;
  std::vector<char> buffer(target.size() + 2);
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  if (n >= 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == target) unlink(link.c_str());
}

void Summarize(const char* name, const LineCounts& counts) {
  std::fprintf(stderr,
               "line-sim: %s: %llu bytes in, %llu delivered, %llu dropped, %llu duplicated, %llu with a bit flipped\n",
               name, static_cast<unsigned long long>(counts.accepted),
               static_cast<unsigned long long>(counts.delivered), static_cast<unsigned long long>(counts.dropped),
               static_cast<unsigned long long>(counts.duplicated), static_cast<unsigned long long>(counts.corrupted));
}

int PollTimeoutMs(LineTime now, const std::vector<LineTime>& deadlines) {
  if (deadlines.empty()) return -1;
  const LineTime wait = std::max(LineTime(0), *std::min_element(deadlines.begin(), deadlines.end()) - now);
  // Rounded up: waking before a byte is due would only find nothing to do,
  // and a zero time-out would spin.
  const auto ms = (wait.count() + 999'999) / 1'000'000;
  return static_cast<int>(std::clamp<LineTime::rep>(ms, 1, INT_MAX));
}

// The relay between the two ends: what A's client writes goes to B through
// `aToB`, and back through `bToA`.
class Relay {
 public:
  Relay(const Options& options, PtyEnd& a, PtyEnd& b)
      : a_(a),
        b_(b),
        aToB_(ByteTime(options.baud), StallSchedule(options.stallEvery, options.stallFor), options.aToB,
              DirectionSeed(options.seed, 0)),
        bToA_(ByteTime(options.baud), StallSchedule(options.stallEvery, options.stallFor), options.bToA,
              DirectionSeed(options.seed, 1)) {}

  void Run() {
    const LineTime origin = MonotonicNow();
    for (;;) {
      LineTime now = MonotonicNow() - origin;
      aToB_.TakeDue(now, b_.Outgoing());
      bToA_.TakeDue(now, a_.Outgoing());
      for (PtyEnd* end : {&a_, &b_}) {
        if (end->HungUp() && now >= end->RetryAt()) end->Recover(now);
        end->Flush(now);
      }

      pollfd fds[3] = {{tools::StopSignalFd(), POLLIN, 0}, Watch(a_, aToB_, b_), Watch(b_, bToA_, a_)};
      std::vector<LineTime> deadlines;
      for (const LineDirection* direction : {&aToB_, &bToA_}) {
        if (const auto due = direction->NextDue()) deadlines.push_back(*due);
      }
      for (const PtyEnd* end : {&a_, &b_}) {
        if (end->HungUp()) deadlines.push_back(end->RetryAt());
      }
      if (poll(fds, 3, PollTimeoutMs(now, deadlines)) < 0) {
        if (errno == EINTR) continue;
        Complain(ErrnoText("poll"));
        return;
      }
      if (fds[0].revents != 0) return;

      now = MonotonicNow() - origin;
      Take(a_, fds[1].revents, aToB_, b_, now);
      Take(b_, fds[2].revents, bToA_, a_, now);
    }
  }

  const LineCounts& AToB() const { return aToB_.Counts(); }
  const LineCounts& BToA() const { return bToA_.Counts(); }

 private:
  static std::size_t Room(const LineDirection& direction, const PtyEnd& receiver) {
    const std::size_t ahead = direction.Backlog() + receiver.OutgoingSize();
    return ahead < kMaxAhead ? kMaxAhead - ahead : 0;
  }

  // What to wait for on a sender's master: input while the line has room,
  // output while bytes for it wait; a hung-up end is left out, since its
  // POLLHUP would wake poll at once, every time.
  static pollfd Watch(const PtyEnd& end, const LineDirection& outgoing, const PtyEnd& receiver) {
    if (end.HungUp()) return {-1, 0, 0};
    short events = 0;
    if (Room(outgoing, receiver) > 0) events |= POLLIN;
    if (end.OutgoingSize() > 0) events |= POLLOUT;
    return {end.Master(), events, 0};
  }

  static void Take(PtyEnd& sender, short revents, LineDirection& direction, const PtyEnd& receiver, LineTime now) {
    if ((revents & POLLIN) != 0) {
      std::uint8_t buffer[kMaxAhead];
      const std::size_t n = sender.Read(buffer, Room(direction, receiver), now);
      direction.Accept(std::span<const std::uint8_t>(buffer, n), now);
    } else if ((revents & (POLLHUP | POLLERR)) != 0) {
      sender.MarkHungUp(now);
    }
  }

  PtyEnd& a_;
  PtyEnd& b_;
  LineDirection aToB_;
  LineDirection bToA_;
};

}  // namespace

int RunRelay(const Options& options) {
  // A script that read the two paths and closed its end of our stdout must
  // not kill the relay; a hang-up stops it like Ctrl-C.
  if (!tools::InstallStopSignals(true)) {
    Complain(ErrnoText("signal handling"));
    return 1;
  }
  PtyEnd a('A');
  PtyEnd b('B');
  if (!a.Open() || !b.Open()) return 1;
  if ((!options.linkA.empty() && !MakeLink(options.linkA, a.Path())) ||
      (!options.linkB.empty() && !MakeLink(options.linkB, b.Path()))) {
    RemoveLink(options.linkA, a.Path());
    return 1;
  }
  std::printf("A %s\nB %s\n", a.Path().c_str(), b.Path().c_str());
  std::fflush(stdout);

  Relay relay(options, a, b);
  relay.Run();

  RemoveLink(options.linkA, a.Path());
  RemoveLink(options.linkB, b.Path());
  Summarize("A to B", relay.AToB());
  Summarize("B to A", relay.BToA());
  return 0;
}

}  // namespace kestrova::linesim
