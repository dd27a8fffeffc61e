#include "download/QuilletReceive.h"

#include <unistd.h>

#include <filesystem>
#include <new>

#include "comlink/FileEngine.h"

namespace kestrova {
namespace {

// The receiver's notice when it refuses an offered name.
constexpr const char* kRefusedNotice = "Refused file name";

}  // namespace

QuilletReceive::QuilletReceive(LinkChannel& channel, std::string folder)
    : channel_(channel), folder_(std::move(folder)) {}

QuilletReceive::~QuilletReceive() = default;

void QuilletReceive::StatusRecord::Progress(int /*error*/) {
  if (owner_.observer_ != nullptr) owner_.observer_->OnReceiveProgress(*this);
}

int QuilletReceive::StatusRecord::AbortRequested() {
  return owner_.observer_ != nullptr && owner_.observer_->CancelRequested() ? kCancelledByUser : 0;
}

void QuilletReceive::StatusRecord::Message(const std::string& text) {
  // Until the transfer status lists the offers it refused, they are taken
  // from its notice: the name is the status's file name at that moment
  // (none when the name was too long to be taken at all).
  if (text == kRefusedNotice) refused.push_back(fileName == "<None>" ? std::string() : fileName);
}

bool QuilletReceive::Prepare() {
  try {
    transfer_ = std::make_unique<ZmodemTransfer>(channel_, &status_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  transfer_->errorLimit = 1;
  transfer_->resumeOption = 0;
  return true;
}

int QuilletReceive::Run() {
  if (transfer_ == nullptr) return xfer::kNoBuffer;
  std::error_code error;
  std::filesystem::remove(folder_ + "Report.v~~", error);
  status_.refused.clear();
  const std::uint64_t before = channel_.BytesReceived();
  // Through the sender's silences (the user has yet to start it on the
  // logger) the host keeps its window painted.
  channel_.SetWaitingHook([this] {
    if (observer_ != nullptr) observer_->OnReceiveProgress(status_);
  });
  const int result = ReceiveInto();
  channel_.SetWaitingHook({});
  heard_ = channel_.BytesReceived() != before;
  return result;
}

int QuilletReceive::ReceiveInto() {
  // The transfer writes into the current directory: it is the download
  // folder for the receive, and the caller's own again afterwards.
  std::error_code error;
  const auto previous = std::filesystem::current_path(error);
  if (::chdir(folder_.c_str()) != 0) return fileerr::kOpenFailed;
  const int result = transfer_->Receive(nullptr);
  if (!previous.empty()) std::filesystem::current_path(previous, error);
  return result;
}

}  // namespace kestrova
