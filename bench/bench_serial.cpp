// Serial layer figures, run by hand:
//   build/bench/bench_serial [seconds-to-wait]
// 1. CPU time of a process that waits in GetChar loops on a silent
//    pseudo-terminal (goal: under 2% of one core).
// 2. Bytes per second through LinkChannel over a pty pair, both ways
//    (goal: above 50 MB/s, so the serial layer never limits ZMODEM).
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "comlink/LinkChannel.h"
#include "comlink/PosixSerialPort.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Pty {
  int master = -1, slave = -1;
  char name[128] = {};
  Pty() {
    openpty(&master, &slave, name, nullptr, nullptr);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int waitSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
  {
    Pty pty;
    PosixSerialPort port(0, pty.name);
    LinkChannel channel(port);
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    int loops = 0;
    while (Clock::now() - t0 < std::chrono::seconds(waitSeconds)) {
      if (channel.GetChar(500) != linkerr::kNoByte) std::abort();
      ++loops;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("silent wait: %.1f s in %d GetChar(500) calls, CPU %.3f s = %.2f%% of one core\n", wall, loops, cpu,
                100.0 * cpu / wall);
  }
  {
    Pty pty;
    PosixSerialPort port(0, pty.name);
    LinkChannel channel(port);
    constexpr std::size_t kTotal = 256u << 20;
    // The far end: a thread that drains the master as fast as it can.
    std::thread reader([&] {
      std::vector<std::uint8_t> chunk(65536);
      std::size_t got = 0;
      while (got < kTotal) {
        const ssize_t n = read(pty.master, chunk.data(), chunk.size());
        if (n > 0) got += static_cast<std::size_t>(n);
      }
    });
    std::vector<std::uint8_t> block(1024, 0x5A);
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::size_t sent = 0;
    while (sent < kTotal) {
      const int put = channel.Write(block);
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
      } else {
        channel.Idle();
      }
    }
    reader.join();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("send: %zu MiB in %.2f s = %.1f MB/s (CPU of both threads %.2f s)\n", kTotal >> 20, wall,
                static_cast<double>(kTotal) / wall / 1e6, CpuSeconds() - cpu0);
  }
  {
    Pty pty;
    PosixSerialPort port(0, pty.name);
    LinkChannel channel(port);
    constexpr std::size_t kTotal = 256u << 20;
    std::thread writer([&] {
      std::vector<std::uint8_t> chunk(65536, 0xA5);
      std::size_t put = 0;
      while (put < kTotal) {
        const ssize_t n = write(pty.master, chunk.data(), std::min(chunk.size(), kTotal - put));
        if (n > 0) put += static_cast<std::size_t>(n);
      }
    });
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::size_t got = 0;
    while (got < kTotal) {
      if (channel.GetChar(1000) < 0) break;
      ++got;
    }
    writer.join();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("receive byte by byte (GetChar): %zu MiB in %.2f s = %.1f MB/s (CPU %.2f s)\n", got >> 20, wall,
                static_cast<double>(got) / wall / 1e6, CpuSeconds() - cpu0);
  }
  return 0;
}
