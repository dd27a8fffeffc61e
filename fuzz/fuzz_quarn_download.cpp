// Feeds arbitrary bytes as the request-protocol equipment's answers to the
// download session, a few bytes a tick: whatever comes, the session must
// keep to its buffer, write no more than the payloads it accepted, and
// either finish or keep asking - never crash or write elsewhere.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "download/CDlgDownloadStatus.h"

namespace fs = std::filesystem;
using namespace kestrova;

namespace {

class VirtualClock final : public TickClock {
 public:
  std::uint64_t NowMs() const override { return now; }
  std::uint64_t now = 0;
};

// The far end: hands out the input a chunk per tick; whatever is written
// to it is only counted.
class FuzzLine final : public SerialLink {
 public:
  FuzzLine(VirtualClock& clock, const std::uint8_t* data, std::size_t size) : clock_(clock), data_(data), size_(size) {}
  void Tick(std::size_t chunk) { ready_ = std::min(size_, ready_ + chunk); }
  int Idle() override {
    ++clock_.now;
    return 0;
  }
  LinkStatus GetStatus(int) override {
    LinkStatus status;
    status.rxCount = static_cast<int>(ready_ - taken_);
    return status;
  }
  int GetByte() override { return taken_ < ready_ ? data_[taken_++] : linkerr::kNoByte; }
  int Write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return static_cast<int>(bytes.size());
  }
  int PutByte(std::uint8_t) override { return 0; }
  int Purge(int direction, int) override {
    if (direction == 0) taken_ = ready_;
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
  std::size_t taken() const { return taken_; }
  std::size_t written = 0;

 private:
  VirtualClock& clock_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t ready_ = 0;
  std::size_t taken_ = 0;
};

const fs::path& Scratch() {
  static const fs::path path = [] {
    std::string p = "/tmp/fuzz-quarn-download-XXXXXX";
    if (::mkdtemp(p.data()) == nullptr) std::abort();
    return fs::path(p);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fs::path folder = Scratch() / "download";
  fs::remove_all(folder);
  fs::create_directories(folder);
  // 1 to 256 bytes arrive each tick: whole replies, pieces, several at once.
  const std::size_t chunk = 1 + data[0];
  VirtualClock clock;
  FuzzLine* line = nullptr;
  {
    CDlgDownloadStatus dialog(
        0, kEquipmentQuarn, folder.string() + "/",
        [&]() -> std::unique_ptr<SerialLink> {
          auto made = std::make_unique<FuzzLine>(clock, data + 1, size - 1);
          line = made.get();
          return made;
        },
        "COM1", clock);
    dialog.OnInitDialog();
    // Enough ticks to take every byte and then to time out a few times.
    const std::size_t ticks = 20 + (size / chunk + 1) * 2 + 50;
    for (std::size_t tick = 0; tick < ticks && dialog.TimerRunning(); ++tick) {
      clock.now += CDlgDownloadStatus::kTickMs;
      if (line != nullptr) line->Tick(chunk);
      dialog.Tick();
    }
    const int step = dialog.Step();
    if (!(step >= 0 && step <= CDlgDownloadStatus::kStepQuarnDone) && step != CDlgDownloadStatus::kStepError) {
      std::abort();
    }
    dialog.OnCancel();
  }
  // Only data.qn, and no more bytes in it than the replies could carry.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    if (entry.path().filename() != "data.qn" || !entry.is_regular_file()) std::abort();
    if (entry.file_size() > size) std::abort();
  }
  if (files > 1) std::abort();
  return 0;
}
