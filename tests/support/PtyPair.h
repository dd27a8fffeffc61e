#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {

// A pseudo-terminal pair for serial tests: the code under test opens the
// slave by its path like a serial device, the test talks through the
// master. Both ends raw (8-bit clean).
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }

  void Send(const std::vector<std::uint8_t>& bytes) const;  // into the slave's input
  // What the slave side wrote, waiting up to timeoutMs for `count` bytes.
  std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs = 2000) const;
  // Waits until the slave has `count` bytes waiting to be read.
  bool WaitSlaveInput(int slaveFd, int count, int timeoutMs = 2000) const;

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so that the master never sees a hang-up
  std::string slavePath_;
};

}  // namespace kestrova::test
