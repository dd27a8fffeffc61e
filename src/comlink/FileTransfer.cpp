#include "comlink/FileTransfer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "comlink/PosixFileEngine.h"
#include "platform/Printf.h"
#include "platform/StreamPrompts.h"

namespace kestrova {
namespace {

constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kBackspace = 0x08;
// One byte may take 30 s to be accepted, a buffer 60 s without progress;
// the messages count the seconds down from 25 and 55 in steps of 5.
constexpr int kWriteCharMs = 30000;
constexpr int kWriteCharFirstMessage = 25;
constexpr int kWriteBufferMs = 60000;
constexpr int kWriteBufferFirstMessage = 55;
constexpr long long kWriteWaitSliceMs = 100;

}  // namespace

void TransferStatus::Reset(int newDirection) {
  direction = newDirection;
  fileTime = -1;
  fileName = "<None>";
  filesCount = 0;
  fileSize = 0;
  blocksCount = 0;
  blockLength = 0;
  position = 0;
  error = 0;
  totalErrors = 0;
  consecutiveErrors = 0;
  refused.clear();
}

FileTransfer::FileTransfer(LinkChannel& channel, TransferStatus* status)
    : channel_(channel), monitor_(channel.Monitor()), status_(status) {
  if (status_ == nullptr) {
    ownedStatus_ = std::make_unique<TransferStatus>();
    ownedStatus_->wantsMessages = false;  // its Message discards them
    status_ = ownedStatus_.get();
  }
}

FileTransfer::~FileTransfer() = default;

[[noreturn]] static void TransferLibraryError(int line) {
  StreamPrompts(stderr).Message(
      "Pure Virtual function called @TRANSFER," + std::to_string(line) + "\nUnable to continue execution",
      "Library Error", PromptIcon::Stop);
  std::exit(1);
}

int FileTransfer::Send(const std::string&) {
  TransferLibraryError(1);
}
int FileTransfer::Receive(void*) {
  TransferLibraryError(2);
}

int FileTransfer::SetFileEngine(FileEngine* engine) {
  if (engine == nullptr) return 0;
  ownedEngine_.reset();
  engine_ = engine;
  createEngine_ = 0;
  return 1;
}

std::string_view FileTransfer::StripPath(std::string_view name) {
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) return name.substr(slash + 1);
  if (const auto colon = name.find_last_of(':'); colon != std::string_view::npos) return name.substr(colon + 1);
  return name;
}

void FileTransfer::Notify(const char* format, ...) {
  if (!status_->wantsMessages) return;
  va_list args;
  va_start(args, format);
  std::string text = VPrintf(format, args);
  va_end(args);
  if (text.size() > kMessageMax) text.resize(kMessageMax);  // a longer message is cut
  status_->Message(text);
}

int FileTransfer::CheckAbort() {
  status_->Progress(status_->error);
  if (status_->error < 0) return 0;  // already failing
  if (const int abort = status_->AbortRequested(); abort != 0) {
    status_->error = abort;
    Notify("Transfer aborted...");
    EndTransfer();
    return 1;
  }
  if (!carrierCheck_ || monitor_ == nullptr) return 0;
  monitor_->Refresh();
  if (monitor_->Cd() != 0) return 0;
  status_->error = xfer::kCarrierLost;
  Notify("Transfer aborted...");
  EndTransfer();
  return 1;
}

void FileTransfer::EndTransfer() {
  if (engine_ != nullptr && fileOpen_) {
    if (status_->direction == 0 && status_->fileTime != -1) {
      engine_->SetFromUnixTime(status_->fileTime);
      engine_->ApplyTime();
    }
    engine_->Close();
    fileOpen_ = 0;
  }
  if (status_->error == 0 || endedOnError_) return;
  endedOnError_ = true;
  // Tell the other side to stop, unless it was the one that cancelled.
  const bool cancel = status_->protocolKind <= 4 || (status_->protocolKind == kProtocolZmodem && !dataBuffer_.empty() &&
                                                     status_->error != xfer::kCancelled);
  if (cancel) {
    static constexpr std::uint8_t kCancel[20] = {kCan,       kCan,       kCan,       kCan,       kCan,
                                                 kCan,       kCan,       kCan,       kCan,       kCan,
                                                 kBackspace, kBackspace, kBackspace, kBackspace, kBackspace,
                                                 kBackspace, kBackspace, kBackspace, kBackspace, kBackspace};
    // The failure that ended the transfer stays its outcome: a line too
    // stuck to take the cancel sequence must not replace it with its own
    // time-out.
    const int cause = status_->error;
    WriteBuffer(kCancel);
    status_->error = cause;
  }
  Pause(1000);
  while (channel_.RxCount() > 0) {
    if (channel_.GetChar(55) < 0) break;
  }
}

int FileTransfer::WriteChar(std::uint8_t byte) {
  const std::uint64_t deadline = Now() + kWriteCharMs;
  int threshold = kWriteCharFirstMessage;
  int result = 0;
  while ((result = channel_.PutChar(byte)) != 0) {
    const auto left = static_cast<long long>(deadline) - static_cast<long long>(Now());
    if (result == linkerr::kShortWrite && left <= 0) {
      Notify("Timeout error sending buffer");
      status_->error = xfer::kWriteCharTimeout;
      return linkerr::kShortWrite;
    }
    if (CheckAbort()) return status_->error;
    if (const int idle = channel_.Idle(); idle < 0) {
      status_->error = idle;
      return idle;
    }
    if (left / 1000 <= threshold) {
      Notify("%lld sec left to WriteChar", left / 1000);
      threshold -= 5;
    }
  }
  return 0;
}

int FileTransfer::WriteBuffer(std::span<const std::uint8_t> bytes) {
  int threshold = kWriteBufferFirstMessage;
  const std::uint64_t deadline = Now() + kWriteBufferMs;
  if (CheckAbort()) return xfer::kAbortWhileWriting;
  int queued = channel_.Write(bytes);
  if (queued == static_cast<int>(bytes.size())) return queued;
  // The port took less than all: wait until it can take more, then hand
  // it the rest in one call, never a byte at a time.
  for (;;) {
    if (queued > 0) bytes = bytes.subspan(static_cast<std::size_t>(queued));
    const auto left = static_cast<long long>(deadline) - static_cast<long long>(Now());
    if (queued <= 0 && left <= 0) {
      Notify("Timeout error sending buffer");
      status_->error = xfer::kWriteBufferTimeout;
      return xfer::kWriteBufferTimeout;
    }
    if (bytes.empty()) return 0;
    if (CheckAbort()) return xfer::kAbortWhileWriting;
    // In slices, so that an abort is seen while the line is stuck.
    const int wait = static_cast<int>(std::clamp<long long>(left, 0, kWriteWaitSliceMs));
    if (const int ready = channel_.WaitForOutput(wait); ready < 0) {
      status_->error = ready;
      return ready;
    }
    if (left / 1000 <= threshold) {
      Notify("%lld sec to complete WriteBuffer", left / 1000);
      threshold -= 5;
    }
    queued = channel_.Write(bytes);
  }
}

int FileTransfer::Pause(int milliseconds) {
  // A pause sleeps: bytes that come meanwhile wait in the port, and a
  // wait that woke for them would return at once, over and over.
  const std::uint64_t start = Now();
  for (std::uint64_t passed = 0; passed < static_cast<std::uint64_t>(milliseconds); passed = Now() - start) {
    if (const int slept = channel_.Sleep(milliseconds - static_cast<int>(passed)); slept < 0) return slept;
  }
  return 0;
}

int XferProtocol::AllocateBuffers() {
  if (dataBuffer_.empty()) {
    Notify("Failed to allocate XFER buffer(s)");
    status_->error = xfer::kNoBuffer;
    EndTransfer();
    return 0;
  }
  if (engine_ == nullptr && createEngine_) {
    ownedEngine_ = std::make_unique<PosixFileEngine>();
    engine_ = ownedEngine_.get();
  }
  if (engine_ == nullptr) {
    Notify("File engine is not available");
    status_->error = xfer::kNoEngine;
    EndTransfer();
    return 0;
  }
  return 1;
}

}  // namespace kestrova
