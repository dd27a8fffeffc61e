#include "comlink/LinkChannel.h"

#include <algorithm>

namespace kestrova {

LineSettings::LineSettings(SerialLink& port) : port_(port) {
  port_.GetLineParameters(savedBaud_, savedParity_, savedDataBits_, savedStopBits_);
  Apply(baud, parity, dataBits, stopBits);
}

LineSettings::~LineSettings() {
  port_.SetLineParameters(savedBaud_, savedParity_, savedDataBits_, savedStopBits_);
}

int LineSettings::Apply(int newBaud, char newParity, int newDataBits, int newStopBits) {
  baud = newBaud;
  parity = newParity;
  dataBits = newDataBits;
  stopBits = newStopBits;
  return port_.SetLineParameters(baud, parity, dataBits, stopBits);
}

LineMonitor::LineMonitor(SerialLink& port) : port_(port) {
  Refresh();
  port_.GetFlowControl(savedRxFlow_, savedTxFlow_);
}

LineMonitor::~LineMonitor() {
  port_.SetFlowControl(savedRxFlow_, savedTxFlow_);
}

void LineMonitor::Refresh() {
  port_.GetLineSnapshot(snapshot_);
}

int LineMonitor::Field(int index) const {
  const auto byte = snapshot_[static_cast<std::size_t>(index / 4)];
  return (byte >> (2 * (index % 4))) & 3;
}

LinkChannel::LinkChannel(SerialLink& port, const TickClock& clock) : port_(port), clock_(clock) {
  // A port that failed to open is left alone; CheckLine hands its error on.
  if (port_.LastError() != 0) return;
  settings_ = std::make_unique<LineSettings>(port_);
  settings_->Apply(9600, 'N', 8, 1);
  monitor_ = std::make_unique<LineMonitor>(port_);
  port_.SetFlowControl(0, 0);
}

LinkChannel::~LinkChannel() {
  // The last bytes written (a closing "OO", a cancel) must leave at the
  // speed they were written with: wait, bounded, for the transmit queue
  // before the line's own settings come back.
  if (settings_ != nullptr) {
    const std::uint64_t start = clock_.NowMs();
    while (port_.GetStatus(1).txCount > 0 && clock_.NowMs() - start < kRestoreDrainMs) {
      if (port_.Idle() < 0) break;
    }
  }
  // The monitor puts the flow methods back, then the settings the line.
  monitor_.reset();
  settings_.reset();
}

int LinkChannel::GetChar(int timeoutMs) {
  int c = port_.GetByte();
  if (c >= 0) ++bytesReceived_;
  if (c >= 0 || timeoutMs <= 0) return c;
  const std::uint64_t start = clock_.NowMs();
  std::uint64_t hookedAt = start;
  for (std::uint64_t passed = 0; passed < static_cast<std::uint64_t>(timeoutMs); passed = clock_.NowMs() - start) {
    // One wait for what is left, woken by the first byte; a host that
    // keeps its window painted is called between waits.
    std::uint64_t wait = static_cast<std::uint64_t>(timeoutMs) - passed;
    if (waitingHook_) wait = std::min(wait, kWaitingHookMs);
    if (const int idle = port_.WaitInput(static_cast<int>(wait)); idle < 0) return idle;
    c = port_.GetByte();
    if (c >= 0) {
      ++bytesReceived_;
      return c;
    }
    if (waitingHook_ && clock_.NowMs() - hookedAt >= kWaitingHookMs) {
      hookedAt = clock_.NowMs();
      waitingHook_();
    }
  }
  return linkerr::kNoByte;
}

int LinkChannel::PutChar(std::uint8_t byte) {
  const int result = port_.PutByte(byte);
  if (pacingDelayMs > 0) {
    const std::uint64_t start = clock_.NowMs();
    for (std::uint64_t passed = 0; passed < static_cast<std::uint64_t>(pacingDelayMs);
         passed = clock_.NowMs() - start) {
      if (const int slept = port_.Sleep(pacingDelayMs - static_cast<int>(passed)); slept < 0) return slept;
    }
  }
  return result;
}

int LinkChannel::Write(std::span<const std::uint8_t> bytes) {
  if (bytes.data() == nullptr) return 0;
  return port_.Write(bytes);
}

int LinkChannel::WaitFor(int events, int timeoutMs) {
  const std::uint64_t start = clock_.NowMs();
  for (;;) {
    const std::uint64_t waited = clock_.NowMs() - start;
    const int left = waited >= static_cast<std::uint64_t>(std::max(timeoutMs, 0))
                         ? 0
                         : static_cast<int>(static_cast<std::uint64_t>(timeoutMs) - waited);
    const int ready = port_.WaitForLine(events, left);
    if (ready < 0) return ready;
    if ((ready & events) != 0) return 1;
    if (left == 0) return 0;
  }
}

int LinkChannel::RxCount() {
  return port_.RxWaiting();
}

int LinkChannel::CheckLine(std::uint16_t& bits) {
  const int error = port_.LastError();
  port_.SetLastError(0);
  bits = 0;
  if (error != 0) return error;
  if (monitor_ == nullptr) return 0;
  monitor_->Refresh();
  if (monitor_->ParityError()) bits |= 1u << 0;
  if (monitor_->FramingError()) bits |= 1u << 1;
  if (monitor_->RxOverflow()) bits |= 1u << 2;
  if (monitor_->Overrun()) bits |= 1u << 3;
  if (monitor_->BreakDetected()) bits |= 1u << 4;
  return 0;
}

}  // namespace kestrova
