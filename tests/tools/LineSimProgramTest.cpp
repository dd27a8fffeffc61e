// The line simulator program itself, over its pseudo-terminals: each case
// starts it, talks through both ends as two programs under test would (the
// ends are used exactly as the simulator set them up, never made raw here),
// and stops it with a signal. Every wait below is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"

extern char** environ;

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

using test::WaitForExit;

// A running line-sim. Its stdout comes through a pipe, read until the two
// "A PATH" / "B PATH" lines; its stderr goes to a file. A test that fails
// half-way still leaves no simulator behind.
class LineSim {
 public:
  LineSim(const std::vector<std::string>& options, const std::string& stderrPath) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv = {LINE_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<char*> argp;
    for (std::string& arg : argv) argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
    if (pid_ > 0) ReadEnds();
  }
  ~LineSim() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  LineSim(const LineSim&) = delete;
  LineSim& operator=(const LineSim&) = delete;

  const std::string& EndA() const { return endA_; }
  const std::string& EndB() const { return endB_; }
  bool Ready() const { return pid_ > 0 && !endA_.empty() && !endB_.empty(); }

  // Sends the signal and returns the exit status (-1: did not exit by itself
  // within 5 s).
  int Stop(int signal) {
    kill(pid_, signal);
    const int status = WaitForExit(pid_, seconds(5));
    pid_ = -1;
    return status;
  }

 private:
  void ReadEnds() {
    std::string text;
    const Clock::time_point deadline = Clock::now() + seconds(10);
    while (std::count(text.begin(), text.end(), '\n') < 2 && Clock::now() < deadline) {
      pollfd fd{output_, POLLIN, 0};
      if (poll(&fd, 1, Remaining(deadline)) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t firstEnd = text.find('\n');
    const std::size_t secondEnd = text.find('\n', firstEnd + 1);
    if (secondEnd == std::string::npos) return;
    const std::string first = text.substr(0, firstEnd);
    const std::string second = text.substr(firstEnd + 1, secondEnd - firstEnd - 1);
    if (first.starts_with("A /dev/") && second.starts_with("B /dev/")) {
      endA_ = first.substr(2);
      endB_ = second.substr(2);
    }
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string endA_;
  std::string endB_;
};

// One end opened as a program under test opens its serial device.
class Port {
 public:
  explicit Port(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Port() {
    if (fd_ >= 0) close(fd_);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Bytes written at one end and what arrives at the other.
struct Flow {
  // Reading stops when `expect` bytes have arrived; by default only when the
  // line has been quiet for a while after everything was sent.
  Flow(int fromEnd, int toEnd, std::vector<std::uint8_t> bytes,
       std::size_t expected = std::numeric_limits<std::size_t>::max())
      : from(fromEnd), to(toEnd), send(std::move(bytes)), expect(expected) {}
  int from;
  int to;
  std::vector<std::uint8_t> send;
  std::size_t expect;
  std::size_t sent = 0;
  std::vector<std::uint8_t> got;
};

// Writes and reads all flows at once until each has received what it
// expects or, all sent, nothing arrived for `quiet`; never longer than
// `limit`.
void Pump(std::span<Flow> flows, milliseconds quiet, seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  Clock::time_point lastArrival = Clock::now();
  for (;;) {
    bool allSent = true;
    bool allReceived = true;
    std::vector<pollfd> fds;
    for (const Flow& flow : flows) {
      allSent = allSent && flow.sent == flow.send.size();
      allReceived = allReceived && flow.got.size() >= flow.expect;
      fds.push_back({flow.from, static_cast<short>(flow.sent < flow.send.size() ? POLLOUT : 0), 0});
      fds.push_back({flow.to, static_cast<short>(flow.got.size() < flow.expect ? POLLIN : 0), 0});
    }
    if (allReceived || Clock::now() > deadline) return;
    if (allSent && Clock::now() - lastArrival > quiet) return;
    poll(fds.data(), fds.size(), std::min(Remaining(deadline), 50));
    for (std::size_t i = 0; i < flows.size(); ++i) {
      Flow& flow = flows[i];
      if ((fds[2 * i].revents & POLLOUT) != 0) {
        const ssize_t n = write(flow.from, flow.send.data() + flow.sent, flow.send.size() - flow.sent);
        if (n > 0) flow.sent += static_cast<std::size_t>(n);
      }
      if ((fds[2 * i + 1].revents & POLLIN) != 0) {
        std::uint8_t buffer[4096];
        const ssize_t n = read(flow.to, buffer, sizeof buffer);
        if (n > 0) {
          flow.got.insert(flow.got.end(), buffer, buffer + n);
          lastArrival = Clock::now();
        }
      }
    }
  }
}

// Neighbouring bytes always differ (7 is odd), so a lost or doubled byte is
// never mistaken for its neighbour.
std::vector<std::uint8_t> Pattern(std::size_t count, unsigned offset = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + offset);
  return bytes;
}

void ExpectBinomial(std::size_t observed, std::size_t n, double p, const char* what) {
  const double mean = static_cast<double>(n) * p;
  EXPECT_NEAR(static_cast<double>(observed), mean, 4.0 * std::sqrt(mean * (1.0 - p))) << what;
}

class LineSimProgram : public ::testing::Test {
 protected:
  std::string StderrFile() const { return dir_.File("line-sim.stderr"); }
  test::TempDir dir_;
};

TEST_F(LineSimProgram, EveryByteValueArrivesUnchangedBothWays) {
  const std::string linkA = dir_.File("line-a");
  const std::string linkB = dir_.File("line-b");
  LineSim sim({"--link", linkA, "--link", linkB}, StderrFile());
  ASSERT_TRUE(sim.Ready());
  EXPECT_EQ(std::filesystem::read_symlink(linkA), sim.EndA());
  EXPECT_EQ(std::filesystem::read_symlink(linkB), sim.EndB());

  // Through the links, at the default 9600 baud. CR, LF, ^C, ^D, ^Q/^S,
  // DEL and 0xFF are the values a cooked terminal would eat or change.
  Port a(linkA);
  Port b(linkB);
  ASSERT_GE(a.fd(), 0);
  ASSERT_GE(b.fd(), 0);
  std::vector<std::uint8_t> everyValue(256);
  std::iota(everyValue.begin(), everyValue.end(), std::uint8_t{0});
  std::vector<std::uint8_t> backwards(everyValue.rbegin(), everyValue.rend());
  Flow flows[] = {{a.fd(), b.fd(), everyValue, 256}, {b.fd(), a.fd(), backwards, 256}};
  Pump(flows, milliseconds(1000), seconds(10));
  EXPECT_EQ(flows[0].got, everyValue);
  EXPECT_EQ(flows[1].got, backwards);
  for (Flow& flow : flows) flow.expect = std::numeric_limits<std::size_t>::max();
  Pump(flows, milliseconds(300), seconds(2));
  EXPECT_EQ(flows[0].got.size(), 256u) << "no echo and nothing more";
  EXPECT_EQ(flows[1].got.size(), 256u);

  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(linkA)));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(linkB)));
}

TEST_F(LineSimProgram, PacesBytesAtTheLineRate) {
  // 2400 bytes at 9600 baud, 10 bits each: 2.5 s. The tolerance, 2 %, is
  // what the tool promises; most of it is left for a loaded test machine.
  LineSim sim({"--baud", "9600"}, StderrFile());
  ASSERT_TRUE(sim.Ready());
  Port a(sim.EndA());
  Port b(sim.EndB());
  Flow flow[] = {{a.fd(), b.fd(), Pattern(2400), 2400}};
  const Clock::time_point start = Clock::now();
  Pump(flow, milliseconds(2000), seconds(20));
  const double elapsed = SecondsSince(start);
  EXPECT_EQ(flow[0].got, Pattern(2400));
  EXPECT_NEAR(elapsed, 2.5, 0.05);
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST_F(LineSimProgram, DropsBytesAtTheRateAsked) {
  constexpr std::size_t kBytes = 20000;
  LineSim sim({"--baud", "1000000", "--drop-rate", "0.05", "--seed", "7"}, StderrFile());
  ASSERT_TRUE(sim.Ready());
  Port a(sim.EndA());
  Port b(sim.EndB());
  const std::vector<std::uint8_t> sent = Pattern(kBytes);
  Flow flow[] = {{a.fd(), b.fd(), sent}};
  Pump(flow, milliseconds(500), seconds(20));
  ASSERT_EQ(flow[0].sent, kBytes);

  // What arrives is what was sent with some bytes left out, nothing changed;
  // never many in a row (at 5 %, nine in a row come once in 25 million runs
  // this long), so a byte out of its place is not taken for a later one.
  const std::vector<std::uint8_t>& got = flow[0].got;
  std::size_t next = 0;
  std::size_t longestGap = 0;
  for (const std::uint8_t byte : got) {
    const std::size_t from = next;
    while (next < sent.size() && sent[next] != byte) ++next;
    ASSERT_LT(next, sent.size()) << "a byte that was not sent";
    longestGap = std::max(longestGap, next - from);
    ++next;
  }
  EXPECT_LE(longestGap, 8u);
  ExpectBinomial(kBytes - got.size(), kBytes, 0.05, "lost bytes");
  EXPECT_EQ(sim.Stop(SIGINT), 0);
}

TEST_F(LineSimProgram, OneDirectionsFaultsStayInThatDirection) {
  // Duplicates only from A to B, bit errors only from B to A, both at once.
  constexpr std::size_t kBytes = 10000;
  LineSim sim({"--baud", "1000000", "--dup-rate-ab", "0.1", "--bit-error-rate-ba", "0.01"}, StderrFile());
  ASSERT_TRUE(sim.Ready());
  Port a(sim.EndA());
  Port b(sim.EndB());
  const std::vector<std::uint8_t> aSends = Pattern(kBytes, 1);
  const std::vector<std::uint8_t> bSends = Pattern(kBytes, 2);
  Flow flows[] = {{a.fd(), b.fd(), aSends}, {b.fd(), a.fd(), bSends}};
  Pump(flows, milliseconds(500), seconds(20));

  // A to B: each byte once or twice, in order, unchanged.
  const std::vector<std::uint8_t>& atB = flows[0].got;
  std::size_t at = 0;
  std::size_t doubled = 0;
  for (const std::uint8_t byte : aSends) {
    ASSERT_LT(at, atB.size());
    ASSERT_EQ(atB[at++], byte);
    if (at < atB.size() && atB[at] == byte) {
      ++at;
      ++doubled;
    }
  }
  EXPECT_EQ(at, atB.size());
  ExpectBinomial(doubled, kBytes, 0.1, "duplicated bytes");

  // B to A: every byte arrives, some with exactly one bit flipped; a byte is
  // hit with 8 x 0.01.
  const std::vector<std::uint8_t>& atA = flows[1].got;
  ASSERT_EQ(atA.size(), kBytes);
  std::size_t flipped = 0;
  for (std::size_t i = 0; i < kBytes; ++i) {
    const auto difference = static_cast<std::uint8_t>(atA[i] ^ bSends[i]);
    if (difference == 0) continue;
    ASSERT_EQ(std::popcount(difference), 1) << "byte " << i;
    ++flipped;
  }
  ExpectBinomial(flipped, kBytes, 0.08, "bytes with a bit flipped");
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST_F(LineSimProgram, AStallHoldsBackBytesForItsLength) {
  // The line stops 1 s after the start for 400 ms. One byte every 20 ms for
  // 1.6 s: those written during the stall all arrive together when it ends,
  // the first of them about 400 ms late; the others at once.
  LineSim sim({"--baud", "1000000", "--stall-every", "1", "--stall-for", "400"}, StderrFile());
  ASSERT_TRUE(sim.Ready());
  Port a(sim.EndA());
  Port b(sim.EndB());
  constexpr int kCount = 80;
  const Clock::time_point start = Clock::now();
  std::vector<double> sentAt(kCount);
  std::vector<double> arrivedAt(kCount, -1.0);
  int sent = 0;
  int arrived = 0;
  const Clock::time_point deadline = start + seconds(10);
  while (arrived < kCount && Clock::now() < deadline) {
    const Clock::time_point due = start + sent * milliseconds(20);
    if (sent < kCount && Clock::now() >= due) {
      const auto byte = static_cast<std::uint8_t>(sent);
      ASSERT_EQ(write(a.fd(), &byte, 1), 1);
      sentAt[static_cast<std::size_t>(sent++)] = SecondsSince(start);
      continue;
    }
    pollfd fd{b.fd(), POLLIN, 0};
    const int wait = sent < kCount ? static_cast<int>(std::chrono::ceil<milliseconds>(due - Clock::now()).count())
                                   : Remaining(deadline);
    if (poll(&fd, 1, std::max(wait, 0)) <= 0) continue;
    std::uint8_t buffer[kCount];
    const ssize_t n = read(b.fd(), buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; ++i) {
      ASSERT_EQ(buffer[i], arrived) << "in order, each once";
      arrivedAt[static_cast<std::size_t>(arrived++)] = SecondsSince(start);
    }
  }
  ASSERT_EQ(arrived, kCount);

  double longest = 0.0;
  std::vector<double> heldBack;
  int prompt = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    const double latency = arrivedAt[i] - sentAt[i];
    longest = std::max(longest, latency);
    if (latency > 0.05) heldBack.push_back(arrivedAt[i]);
    if (latency < 0.02) ++prompt;
  }
  EXPECT_GT(longest, 0.37);
  EXPECT_LT(longest, 0.44);
  ASSERT_FALSE(heldBack.empty());
  EXPECT_LT(heldBack.back() - heldBack.front(), 0.015) << "released together when the stall ends";
  EXPECT_GE(prompt, kCount / 2) << "outside the stall bytes arrive at once";
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST_F(LineSimProgram, StopsCleanlyOnEachStopSignal) {
  for (const int signal : {SIGINT, SIGHUP}) {
    const std::string link = dir_.File("line-a");
    LineSim sim({"--link", link}, StderrFile());
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(sim.Stop(signal), 0) << "signal " << signal;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << "signal " << signal;
  }
}

TEST_F(LineSimProgram, HelpAndBadUsage) {
  const auto Run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {LINE_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunToExit(argv, dir_.File("out"), StderrFile(), seconds(5));
  };
  EXPECT_EQ(Run({"--help"}), 0);
  const std::vector<std::uint8_t> help = test::ReadFileBytes(dir_.File("out"));
  EXPECT_TRUE(std::string(help.begin(), help.end()).starts_with("Usage: line-sim"));
  EXPECT_EQ(Run({"--baud", "0"}), 2);
  EXPECT_EQ(Run({"--stall-every", "1"}), 2);
}

}  // namespace
}  // namespace kestrova
