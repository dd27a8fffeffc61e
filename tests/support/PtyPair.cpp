#include "support/PtyPair.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kestrova::test {

PtyPair::PtyPair() {
  char name[128] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  slavePath_ = name;
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PtyPair::Send(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (put <= 0) throw std::runtime_error("write to pty master failed");
    done += static_cast<std::size_t>(put);
  }
}

std::vector<std::uint8_t> PtyPair::Receive(std::size_t count, int timeoutMs) const {
  std::vector<std::uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{master_, POLLIN, 0};
    if (::poll(&wait, 1, 10) <= 0) continue;
    std::uint8_t chunk[4096];
    const ssize_t got = ::read(master_, chunk, std::min(sizeof chunk, count - out.size()));
    if (got > 0) out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

bool PtyPair::WaitSlaveInput(int slaveFd, int count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    ::ioctl(slaveFd, FIONREAD, &waiting);
    if (waiting >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace kestrova::test
