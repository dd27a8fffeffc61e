#include "download/QuilletReceive.h"

#include <filesystem>
#include <new>

namespace kestrova {

QuilletReceive::QuilletReceive(LinkChannel& channel, std::string folder)
    : channel_(channel), folder_(std::move(folder)) {}

QuilletReceive::~QuilletReceive() = default;

void QuilletReceive::StatusRecord::Progress(int /*error*/) {
  if (owner_.observer_ != nullptr) owner_.observer_->OnReceiveProgress(*this);
}

int QuilletReceive::StatusRecord::AbortRequested() {
  return owner_.observer_ != nullptr && owner_.observer_->CancelRequested() ? kCancelledByUser : 0;
}

bool QuilletReceive::Prepare() {
  try {
    transfer_ = std::make_unique<ZmodemTransfer>(channel_, &status_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  transfer_->errorLimit = 1;
  transfer_->resumeOption = 0;
  // The files go into the download folder by name; the process's current
  // directory is the host's and stays as it is.
  transfer_->SetReceiveFolder(folder_);
  return true;
}

int QuilletReceive::Run() {
  if (transfer_ == nullptr) return xfer::kNoBuffer;
  std::error_code error;
  std::filesystem::remove(folder_ + "Report.v~~", error);
  const std::uint64_t before = channel_.BytesReceived();
  // Through the sender's silences (the user has yet to start it on the
  // logger) the host keeps its window painted.
  channel_.SetWaitingHook([this] {
    if (observer_ != nullptr) observer_->OnReceiveProgress(status_);
  });
  const int result = transfer_->Receive(nullptr);
  channel_.SetWaitingHook({});
  heard_ = channel_.BytesReceived() != before;
  return result;
}

}  // namespace kestrova
