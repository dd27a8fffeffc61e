#include "download/QuarnRequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Printf.h"
#include "report/ByteView.h"
#include "report/FileWrite.h"

namespace kestrova {
namespace {

// Header fields, at their offsets in the reply.
constexpr std::size_t kFamilyOffset = 6;
constexpr std::size_t kFamilySize = 3;
constexpr std::size_t kTOffset = 60;
constexpr std::size_t kDOffset = 62;
// A byte on the line: start bit, eight data bits, stop bit.
constexpr std::uint64_t kBitsPerByte = 10;
constexpr int kDefaultBaud = 9600;

}  // namespace

// ------------------------------------------------------------- data.qn

QuarnFile::~QuarnFile() {
  Close();
}

int QuarnFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  return fd_ < 0 ? -errno : 0;
}

int QuarnFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return -EBADF;
  return WriteAllToFd(fd_, bytes);
}

void QuarnFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// --------------------------------------------------------------- reply

bool QuarnReply::Valid() const {
  const ByteView view(bytes_);
  unsigned sum = 0;
  for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += view.U8(i).value_or(0);
  return view.U16(kChecksumOffset) == static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::string QuarnReply::Family() const {
  const auto bytes = bytes_.subspan(kFamilyOffset, kFamilySize);
  return std::string(bytes.begin(), bytes.end());
}

std::uint16_t QuarnReply::IndexSize() const {
  return ByteView(bytes_).U16(kTOffset).value_or(0);
}

std::uint32_t QuarnReply::DataSize() const {
  return ByteView(bytes_).U32(kDOffset).value_or(0);
}

// ------------------------------------------------------------ protocol

QuarnRequest::QuarnRequest(LinkChannel& channel, QuarnOutput& output, const TickClock& clock, Options options)
    : channel_(channel), output_(output), clock_(clock), options_(options), lastValidAtMs_(clock.NowMs()) {}

void QuarnRequest::Tick() {
  Advance(true);
}

void QuarnRequest::OnInput() {
  Advance(false);
}

void QuarnRequest::Advance(bool timerTick) {
  switch (step_) {
    case kHeaderRequest:
    case kIndexRequest:
    case kDataRequest:
      RequestStep(timerTick);
      break;
    case kHeaderReply:
    case kIndexReply:
    case kDataReply:
      ReplyStep(timerTick);
      break;
    default:
      break;
  }
}

bool QuarnRequest::WatchInput() const {
  const bool replying = step_ == kHeaderReply || step_ == kIndexReply || step_ == kDataReply;
  return replying && !draining_ && clock_.NowMs() >= replyDueAtMs_;
}

std::optional<std::uint64_t> QuarnRequest::WakeAtMs() const {
  const std::uint64_t now = clock_.NowMs();
  // What comes during a drain is read when the quiet time is up: bytes
  // found then start the quiet time anew.
  if (draining_) return std::max(now + 1, lastNoiseAtMs_ + drainQuietMs_);
  const bool replying = step_ == kHeaderReply || step_ == kIndexReply || step_ == kDataReply;
  if (replying && replyDueAtMs_ > now) return replyDueAtMs_;
  return std::nullopt;
}

void QuarnRequest::RequestStep(bool timerTick) {
  if (draining_) {
    if (!DrainQuiet()) return;
    draining_ = false;
  } else if (!timerTick) {
    // A request waits for the timer, as after a time-out: bytes that come
    // meanwhile stay for the reply.
    return;
  }
  // The index's end leads straight to the data, the data's end to the
  // end request: one request (or the end) per call.
  for (;;) {
    switch (step_) {
      case kHeaderRequest:
        status_ = Printf("Waiting for Quarn(tm) System... (%d)", retries_);
        Send("PCreqH00", -1);
        return;
      case kIndexRequest:
        if (block_ > lastBlock_) {
          PrepareDataBlocks();
          step_ = kDataRequest;
          continue;
        }
        status_ = Printf("Requesting index block #%d... (%d retries)", block_, retries_);
        Send("PCreqI", block_);
        return;
      case kDataRequest:
        if (block_ > lastBlock_) {
          static constexpr std::uint8_t kEnd[kRequestSize] = {'P', 'C', 'r', 'e', 'q', 'E', 'n', 'd'};
          channel_.Write(kEnd);
          output_.Close();
          step_ = kDone;
          return;
        }
        status_ = Printf("Requesting data block #%ld... (%d retries)", static_cast<long>(block_), retries_);
        Send("PCreqD", block_);
        return;
      default:
        return;
    }
  }
}

void QuarnRequest::Send(const char* kind, int block) {
  std::array<std::uint8_t, kRequestSize> request{};
  const std::size_t length = std::min(std::strlen(kind), request.size());
  std::memcpy(request.data(), kind, length);
  if (block >= 0) {
    request[6] = static_cast<std::uint8_t>(block & 0xFF);
    request[7] = static_cast<std::uint8_t>((block >> 8) & 0xFF);
  }
  replyPos_ = 0;
  step_ = static_cast<Step>(step_ + 1);
  idleTicks_ = 0;
  channel_.Write(request);
  replyDueAtMs_ = clock_.NowMs() + LineMs(kRequestSize + QuarnReply::kSize);
}

void QuarnRequest::ReplyStep(bool timerTick) {
  const std::size_t before = replyPos_;
  while (channel_.RxCount() > 0) {
    const int c = channel_.GetChar(0);
    if (c < 0) break;
    reply_[replyPos_++] = static_cast<std::uint8_t>(c);
    // What follows a whole reply stays in the driver: it is the start of
    // the next one.
    if (replyPos_ == reply_.size()) {
      OnReply();
      return;
    }
  }
  // The rest is on its way: it cannot be complete before its bytes have
  // had their time on the line.
  if (replyPos_ != before) replyDueAtMs_ = clock_.NowMs() + LineMs(reply_.size() - replyPos_);
  if (timerTick && ++idleTicks_ > kIdleTicksLimit) {
    ++retries_;
    step_ = static_cast<Step>(step_ - 1);
    idleTicks_ = 0;
  }
}

void QuarnRequest::OnReply() {
  const QuarnReply reply(reply_);
  const Step request = static_cast<Step>(step_ - 1);
  if (!reply.Valid()) {
    step_ = request;
    StartDrain(kQuietMs);
    return;
  }
  lastValidAtMs_ = clock_.NowMs();
  if (options_.verifyBlocks && !Confirmed(reply)) {
    // The same request again, at once: the reply was whole, so the line
    // is in step.
    step_ = request;
    RequestStep(true);
    return;
  }
  candidates_.clear();
  // A request sent again after a time-out may have been answered twice:
  // the first answer was only late (a stall on the line), and the second
  // one is still on its way. Taken for the next block, its valid checksum
  // would put this block's bytes in the next one's place, so whatever
  // comes within a reply's time on the line is thrown away first.
  const bool askedAgain = retries_ > 0;
  if (step_ == kHeaderReply) {
    TakeHeader(reply);
  } else {
    AcceptBlock(reply);
  }
  if (step_ == kFailed) return;
  if (askedAgain) {
    StartDrain(LineMs(QuarnReply::kSize) + kQuietMs);
    return;
  }
  RequestStep(true);
}

bool QuarnRequest::Confirmed(const QuarnReply& reply) {
  const auto payload = reply.Payload();
  for (const auto& candidate : candidates_) {
    if (std::equal(candidate.begin(), candidate.end(), payload.begin(), payload.end())) return true;
  }
  if (candidates_.size() == kMaxCandidates) candidates_.erase(candidates_.begin());
  candidates_.emplace_back(payload.begin(), payload.end());
  return false;
}

void QuarnRequest::TakeHeader(const QuarnReply& reply) {
  if (!WriteOut(reply.Payload().first(QuarnReply::kHeaderSize))) return;
  dataSize_ = reply.DataSize();
  const std::string family = reply.Family();
  const int dataBlocks = static_cast<int>(dataSize_ / QuarnReply::kPayloadSize) + 1;
  if (family == "QBX") {
    remaining_ = reply.IndexSize();
    lastBlock_ = static_cast<int>(remaining_ / static_cast<long>(QuarnReply::kPayloadSize));
    retries_ = 0;
    block_ = 0;
    totalBlocks_ = lastBlock_ + 1 + dataBlocks;
    step_ = kIndexRequest;
  } else if (family == "Zvk") {
    PrepareDataBlocks();
    totalBlocks_ = dataBlocks;
    step_ = kDataRequest;
  } else {
    status_ = "Invalid file format!";
    failure_ = Failure::kInvalidFormat;
    step_ = kFailed;
  }
}

void QuarnRequest::AcceptBlock(const QuarnReply& reply) {
  const auto count = static_cast<std::size_t>(std::min<long>(remaining_, static_cast<long>(QuarnReply::kPayloadSize)));
  if (!WriteOut(reply.Payload().first(count))) return;
  remaining_ -= static_cast<long>(count);
  retries_ = 0;
  ++block_;
  ++blocksDone_;
  step_ = static_cast<Step>(step_ - 1);
}

void QuarnRequest::PrepareDataBlocks() {
  remaining_ = static_cast<long>(dataSize_);
  lastBlock_ = static_cast<int>(dataSize_ / QuarnReply::kPayloadSize);
  retries_ = 0;
  block_ = 0;
}

bool QuarnRequest::WriteOut(std::span<const std::uint8_t> bytes) {
  if (const int error = output_.Write(bytes); error != 0) {
    status_ = "Could not write Quarn(tm) System output file!";
    failure_ = Failure::kWriteFailed;
    writeError_ = error;
    output_.Close();
    step_ = kFailed;
    return false;
  }
  return true;
}

void QuarnRequest::StartDrain(std::uint64_t quietMs) {
  draining_ = true;
  drainQuietMs_ = quietMs;
  lastNoiseAtMs_ = clock_.NowMs();
  DrainQuiet();
}

bool QuarnRequest::DrainQuiet() {
  // Read, not purged: a trace of the session then shows what was thrown
  // away.
  bool any = false;
  while (channel_.RxCount() > 0) {
    if (channel_.GetChar(0) < 0) break;
    any = true;
  }
  const std::uint64_t now = clock_.NowMs();
  if (any) lastNoiseAtMs_ = now;
  return now - lastNoiseAtMs_ >= drainQuietMs_;
}

// ------------------------------------------------------------ progress

std::uint64_t QuarnRequest::LineMs(std::size_t bytes) const {
  const LineSettings* settings = channel_.Settings();
  const auto baud =
      static_cast<std::uint64_t>(settings != nullptr && settings->baud > 0 ? settings->baud : kDefaultBaud);
  return (bytes * kBitsPerByte * 1000 + baud - 1) / baud;
}

std::uint64_t QuarnRequest::BlockLineMs() const {
  return LineMs((kRequestSize + QuarnReply::kSize) * (options_.verifyBlocks ? 2 : 1));
}

std::string QuarnRequest::ProgressText() const {
  if (totalBlocks_ <= 0) return {};
  if (blocksDone_ >= totalBlocks_) return Printf("block %d of %d", totalBlocks_, totalBlocks_);
  const auto left = static_cast<std::uint64_t>(totalBlocks_ - blocksDone_) * BlockLineMs();
  return Printf("block %d of %d, %s", blocksDone_ + 1, totalBlocks_, TimeLeftText(left).c_str());
}

double QuarnRequest::ProgressFraction() const {
  if (totalBlocks_ <= 0) return -1.0;
  return std::min(1.0, static_cast<double>(blocksDone_) / static_cast<double>(totalBlocks_));
}

std::string TimeLeftText(std::uint64_t milliseconds) {
  const std::uint64_t seconds = (milliseconds + 999) / 1000;
  if (seconds < 60) return Printf("%llu s left", static_cast<unsigned long long>(seconds));
  return Printf("%llu min %02llu s left", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
}

}  // namespace kestrova
