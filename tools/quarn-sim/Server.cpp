#include "quarn-sim/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comlink/LinkChannel.h"
#include "comlink/PosixSerialPort.h"
#include "common/LineSetup.h"
#include "common/StopSignals.h"
#include "quarn-sim/Request.h"
#include "quarn-sim/Responder.h"
#include "quarn-sim/Transmitter.h"

namespace kestrova::quarnsim {
namespace {

// After the other end hangs up (a pseudo-terminal whose master closed),
// the device reports it at once on every poll; it is looked at again this
// much later instead, until the other end is back or a signal comes.
constexpr int kHangUpPauseMs = 100;
// When the driver's transmit queue is full the rest of a piece waits; the
// queue empties at the line's pace, so it is tried again this soon.
constexpr int kStalledWriteMs = 2;

class RunClock {
 public:
  SimTime Now() const { return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - start_); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int WaitMs(SimTime now, std::optional<SimTime> due) {
  if (!due) return -1;
  return static_cast<int>(std::clamp<SimTime::rep>((*due - now).count(), 0, INT_MAX));
}

// The identifier at the start of the header, fit for a terminal.
std::string PrintableIdentifier(const QuarnImage& image) {
  std::string text;
  const Payload header = image.HeaderPayload();
  for (const std::uint8_t byte : std::span(header).first(6)) {
    text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  }
  return text;
}

void Summarize(const RequestCounts& requests, const FaultCounts& faults, std::uint64_t skipped) {
  const auto n = [](std::uint64_t value) { return static_cast<unsigned long long>(value); };
  std::fprintf(stderr,
               "quarn-sim: %llu requests (%llu header, %llu index, %llu data, %llu end; %llu ignored), "
               "%llu replies; faults: %llu silent, %llu bad checksums, %llu dropped bytes, %llu in pieces; "
               "%llu bytes skipped\n",
               n(requests.Total()), n(requests.header), n(requests.index), n(requests.data), n(requests.end),
               n(requests.ignored), n(requests.replies), n(faults.silenced), n(faults.badChecksums),
               n(faults.droppedBytes), n(faults.piecedReplies), n(skipped));
}

// The loop between the line and the responder.
class Session {
 public:
  Session(PosixSerialPort& port, const QuarnImage& image, const Options& options)
      : port_(port),
        faults_(options.faults),
        responder_(image, faults_, options.serveAgain),
        serveAgain_(options.serveAgain) {}

  void Run() {
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
      const bool stalled = WriteDue();
      if (ended_ && transmitter_.Empty()) return;
      const SimTime now = clock_.Now();
      int wait = stalled ? kStalledWriteMs : WaitMs(now, transmitter_.NextDue());
      pollfd fds[2] = {{tools::StopSignalFd(), POLLIN, 0}, {port_.Fd(), static_cast<short>(hungUp_ ? 0 : POLLIN), 0}};
      if (hungUp_) wait = wait < 0 ? kHangUpPauseMs : std::min(wait, kHangUpPauseMs);
      if (poll(fds, 2, wait) < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "quarn-sim: poll: %s\n", std::strerror(errno));
        return;
      }
      if (fds[0].revents != 0) return;
      hungUp_ = false;
      if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const bool any = ReadRequests(buffer);
        // A hang-up with nothing to read would wake every poll at once.
        hungUp_ = !any && (fds[1].revents & (POLLHUP | POLLERR)) != 0;
      }
    }
  }

  void Summarize() const { quarnsim::Summarize(responder_.Counts(), faults_.Counts(), parser_.SkippedBytes()); }

 private:
  // Writes the pieces that are due: true when the driver took less than
  // was due, so that the rest must wait for room.
  bool WriteDue() {
    for (;;) {
      const SimTime now = clock_.Now();
      const std::span<const std::uint8_t> due = transmitter_.Due(now);
      if (due.empty()) return false;
      const int written = port_.Write(due);
      if (written <= 0) return true;
      transmitter_.Sent(static_cast<std::size_t>(written), now);
    }
  }

  // Everything the driver holds, through the parser to the responder:
  // false when there was nothing.
  bool ReadRequests(std::vector<std::uint8_t>& buffer) {
    bool any = false;
    for (;;) {
      const int got = port_.Read(buffer);
      if (got <= 0) return any;
      any = true;
      const auto bytes = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(got));
      for (const Request& request : parser_.Feed(bytes)) {
        // After the end of a transfer that is not served again, what else
        // came belongs to no one.
        if (ended_) break;
        Responder::Answer answer = responder_.Take(request);
        transmitter_.Queue(std::move(answer.pieces), clock_.Now());
        ended_ = answer.ended && !serveAgain_;
      }
    }
  }

  PosixSerialPort& port_;
  RunClock clock_;
  RequestParser parser_;
  FaultSchedule faults_;
  Responder responder_;
  Transmitter transmitter_;
  bool serveAgain_;
  bool ended_ = false;
  bool hungUp_ = false;
};

}  // namespace

int Serve(const Options& options, const QuarnImage& image) {
  if (!tools::InstallStopSignals()) {
    std::fprintf(stderr, "quarn-sim: cannot handle signals: %s\n", std::strerror(errno));
    return 1;
  }
  PosixSerialPort port(0, options.device);
  LinkChannel channel(port);  // 9600 baud, 8N1, no flow control
  if (!tools::LineReady("quarn-sim", options.device, options.baud, port, channel)) return 1;
  std::fprintf(stderr, "quarn-sim: serving \"%s\" on %s: T = %u index bytes, D = %lu data bytes\n",
               PrintableIdentifier(image).c_str(), options.device.c_str(), static_cast<unsigned>(image.IndexSize()),
               static_cast<unsigned long>(image.DataSize()));
  Session session(port, image, options);
  session.Run();
  session.Summarize();
  return 0;
}

}  // namespace kestrova::quarnsim
