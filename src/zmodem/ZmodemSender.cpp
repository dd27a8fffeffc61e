// The file-level sender of ZmodemTransfer: the walk over the file list,
// the link's opening and closing handshakes, the file offer, and the data
// frames, windowed (the receiver acknowledges as it goes) or streamed.
#include <algorithm>
#include <string>

#include "platform/Printf.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova {
namespace {

using namespace zm;

// How long a burst of back-channel bytes may pause before it is over.
constexpr int kBackChannelByteMs = 70;
// The back channel may carry a little noise; past this many stray bytes
// in one frame the frame is ended.
constexpr int kBackChannelGarbageLimit = 52;
constexpr int kBackChannelGarbageMessageEvery = 8;
// The receiver is given this long to acknowledge before an error is
// counted.
constexpr int kAcknowledgementWaitMs = 1500;
// A receiver that asks for the offer again does so after a time-out of
// its own (2.5 s for a byte, 10 s for a header); a ZRINIT sooner than
// this after the offer is the echo of the greeting, and is passed over.
constexpr std::uint64_t kOfferAskedAgainMs = 2000;
// Subpackets of the shortened length the receiver must confirm before
// the length doubles again.
constexpr long kGrowAfter = 8;
// Streaming: a ZCRCQ about every two seconds of the line, within these
// bounds; the sender never runs more than two of those ahead of the
// receiver's last ZACK, so that what a ZRPOS throws away stays small on
// a slow line with deep buffers (a pseudo-terminal takes some 20 KiB).
constexpr int kAckIntervalMin = 2048;
constexpr int kAckIntervalMax = 64 * 1024;
constexpr long kAckIntervalsAhead = 2;
constexpr std::size_t kStreamBatchMax = 8 * 1024;
// SendDataFrame's answer when its frame ended with ZCRCE: the receiver
// owes no reply.
constexpr int kNoReplyOwed = 0x100;

ZmodemTransfer::HeaderData PositionData(long position) {
  const auto value = static_cast<std::uint32_t>(position);
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace

int ZmodemTransfer::Send(const std::string& fileList) {
  status_->Reset(1);
  endedOnError_ = false;
  subpacketLimit_ = static_cast<int>(kMaxSubpacket);
  if (!AllocateBuffers()) return status_->error;
  if (const int result = engine_->BeginSearch(fileList, recurseOption != 0); result != 0) return result;
  channel_.FlushInput(0);
  SendFiles();
  return status_->error;
}

bool ZmodemTransfer::SendFailed(int result) {
  if (result < 0 && status_->error == 0) status_->error = result;
  return status_->error < 0;
}

void ZmodemTransfer::CountError(int code) {
  ++status_->totalErrors;
  if (++status_->consecutiveErrors >= errorLimit) status_->error = code;
}

void ZmodemTransfer::SendFiles() {
  status_->fileName = "<none>";
  status_->fileTime = -1;
  status_->direction = 1;
  if (OpenLink()) {
    while (SendFile()) {
      if (SendFileHeader()) SendFileData();
      if (status_->error < 0) break;
      CloseLocalFile();
    }
    CloseLocalFile();
    if (status_->error >= 0) CloseLink();
  }
  EndTransfer();
  if (status_->error == 0 && status_->filesCount == 0) status_->error = xfer::kNothingSent;
}

int ZmodemTransfer::OpenLink() {
  if (SendFailed(SendHexHeader(kZrqinit, HeaderData{}))) {
    Notify("OpenLink: Error sending ZRQINIT");
    return 0;
  }
  for (;;) {
    const int type = ReadFrameHeader(0);
    if (type == kZrinit) break;
    Notify("OpenLink: got %d instead of ZRINIT", type);
    if (status_->error < 0) return 0;
    CountError(xfer::kWrongFrame);
    if (status_->error < 0) return 0;
  }
  Notify("OpenLink: Got ZRINIT");
  remoteBufferSize_ = headerData_[kZp1] * 256 + headerData_[kZp0];
  remoteFlags_ = headerData_[kZf0];
  if ((remoteFlags_ & kCanFdx) == 0) windowedOption = 0;
  // A receiver that takes data while it writes and sets no buffer limit
  // is streamed to; one that names a buffer gets windows of that size.
  streaming_ = windowedOption != 0 && (remoteFlags_ & kCanOvio) != 0 && remoteBufferSize_ == 0;
  return 1;
}

int ZmodemTransfer::SendFile() {
  for (;;) {
    engine_->ForgetSize();
    if (engine_->NextFile() != 1) return 0;
    engine_->LoadFileTime();
    localFileTime_ = static_cast<int>(engine_->GetUnixTime());
    engine_->GetFileSize();
    if (OpenFile() == 0) return 0;
    Notify("SendFile: sending filename & size");
    std::string name = status_->fileName;
    if (stripPathOption) {
      name = std::string(StripPath(name));
      Notify("Stripped filename: %s", name.c_str());
    }
    std::string info = name;
    info += '\0';
    info += std::to_string(status_->fileSize);
    info += ' ';
    info += Printf("%lo", static_cast<unsigned long>(static_cast<unsigned>(localFileTime_)));
    info += " 0";
    if (info.size() <= dataBuffer_.size()) {
      std::copy(info.begin(), info.end(), dataBuffer_.begin());
      status_->blockLength = static_cast<int>(info.size());
      return 1;
    }
    // An offer must fit one subpacket; a name this long cannot be offered
    // at all, so the file is passed over rather than sent cut.
    Notify("SendFile: name too long, file not sent");
    CloseLocalFile();
  }
}

int ZmodemTransfer::SendFileHeader() {
  resendFlag_ = 0;
  if (UsesCrc32()) Notify("Sending with CRC-32");
  HeaderData data{};
  if (requestResumeOption || managementOption) {
    data[kZf1] = static_cast<std::uint8_t>(managementOption);
    data[kZf0] = requestResumeOption ? kZcresum : 0;
  }
  const int offerLength = status_->blockLength;
  const auto offer = [&] {
    status_->blockLength = offerLength;
    offerSentAt_ = Now();
    return !SendFailed(SendBinaryHeader(kZfile, data)) && !SendFailed(SendDataSubpacket(offerLength, kZcrcw));
  };
  if (!offer()) return 0;
  for (;;) {
    const int type = ReadFrameHeader(0);
    switch (type) {
      case kZskip:
        Notify("SendFile: received a ZSKIP frame");
        return 0;
      case kZrpos:
        status_->position = HeaderPosition();
        confirmed_ = status_->position;
        growAt_ = confirmed_ + kGrowAfter * subpacketLimit_;
        nextAckRequest_ = status_->position + StreamAckInterval();
        readPosition_ = -1;
        return 1;
      case kZrinit:
        // The receiver's own greeting, or its answer to our ZRQINIT, can
        // come just after the offer went out: it has the offer all the
        // same. One that comes later is a receiver that lost the offer
        // and asks again; left unanswered, both ends would wait for each
        // other until the receiver gave up.
        if (Now() - offerSentAt_ < kOfferAskedAgainMs) continue;
        Notify("SendFile: offer asked for again");
        CountError(xfer::kErrorLimit);
        if (status_->error < 0 || !offer()) return 0;
        continue;
      default:
        Notify("SendFile: read frame type %d", type);
        if (status_->error < 0) return 0;
        CountError(xfer::kErrorLimit);
        if (status_->error < 0) return 0;
        continue;
    }
  }
}

int ZmodemTransfer::FillSubpacket() {
  if (resendFlag_) {
    status_->blockLength = 0;
    return 1;
  }
  int length = remoteBufferSize_ > 0 ? remoteBufferSize_ - bytesSinceSync_ : static_cast<int>(kMaxSubpacket);
  length = std::clamp(length, 1, subpacketLimit_);
  lastSubpacketLength_ = length;
  if (status_->position >= status_->fileSize) {
    status_->blockLength = 0;
    return 1;
  }
  // Never more than the size offered: a file that grows while it is sent
  // must not give the receiver more than it was told to expect.
  const long wanted = std::min<long>(length, status_->fileSize - status_->position);
  // The file is read straight on; only a resend moves the read pointer.
  if (readPosition_ != status_->position) {
    readPosition_ = engine_->Seek(status_->position, 0) == 0 ? status_->position : -1;
  }
  const long got = engine_->ReadBytes(std::span<std::uint8_t>(dataBuffer_.data(), static_cast<std::size_t>(wanted)));
  if (got <= 0) {
    status_->blockLength = 0;
    status_->error = xfer::kNoData;
    EndTransfer();
    return 1;
  }
  if (readPosition_ >= 0) readPosition_ += got;
  status_->blockLength = static_cast<int>(got);
  status_->position += got;
  bytesSinceSync_ += static_cast<int>(got);
  const bool overlapsDisk = (remoteFlags_ & kCanOvio) != 0;
  if ((remoteBufferSize_ == 0 && !overlapsDisk) || (remoteBufferSize_ > 0 && bytesSinceSync_ >= remoteBufferSize_)) {
    return 1;
  }
  return status_->position >= status_->fileSize ? 1 : 0;
}

int ZmodemTransfer::BackChannel() {
  if (channel_.RxCount() <= 0) return 0;
  for (;;) {
    const int c = channel_.GetChar(kBackChannelByteMs);
    if (c < 0) return 0;
    if (c == kCan || c == kZpad) return 1;
    if (c == kXon || c == kXoff) {
      // The XON that ends a receiver's hex header: when nothing follows it
      // at once, the receiver is not talking, and no wait is owed.
      if (channel_.RxCount() <= 0) return 0;
      continue;
    }
    garbageCount_ += 2;
    const int seen = garbageCount_ / 2;
    if (seen % kBackChannelGarbageMessageEvery == 1) Notify("BackChannel: garbage detected");
    if (seen >= kBackChannelGarbageLimit) {
      Notify("BackChannel: exceeded garbage count");
      SendFailed(SendDataSubpacket(0, kZcrce));
      return 2;
    }
  }
}

bool ZmodemTransfer::WaitForReceiver(int graceMs) {
  if (graceMs > 0) {
    if (const int ready = channel_.WaitForInput(graceMs); ready < 0) {
      SendFailed(ready);
      return false;
    }
    if (channel_.RxCount() > 0) return true;
    if (CheckAbort()) return false;
  }
  for (;;) {
    if (const int heard = AwaitOnePeriod(); heard != 0) return heard > 0;
    if (CheckAbort()) return false;
  }
}

int ZmodemTransfer::AwaitOnePeriod() {
  // On the port's descriptor, not in steps of a millisecond: a slow
  // line's sender spends most of its time here.
  if (const int ready = channel_.WaitForInput(kAcknowledgementWaitMs); ready < 0) {
    SendFailed(ready);
    return -1;
  }
  if (channel_.RxCount() > 0) return 1;
  CountError(xfer::kWrongFrame);
  return status_->error < 0 ? -1 : 0;
}

bool ZmodemTransfer::AwaitStreamAck(int graceMs) {
  if (const int ready = channel_.WaitForInput(std::max(graceMs, 1)); ready < 0) {
    SendFailed(ready);
    return false;
  }
  for (;;) {
    if (channel_.RxCount() > 0) return true;
    if (CheckAbort()) return false;
    if (SendFailed(SendDataSubpacket(0, kZcrcq)) || SendFailed(FlushStream())) return false;
    if (const int heard = AwaitOnePeriod(); heard != 0) return heard > 0;
  }
}

int ZmodemTransfer::LineTimeMs(long bytes) const {
  const LineSettings* settings = channel_.Settings();
  const long baud = settings != nullptr && settings->baud > 0 ? settings->baud : 9600;
  // Ten bits a byte: 8N1.
  return static_cast<int>(std::min<long>(bytes * 10'000 / baud, 60'000));
}

int ZmodemTransfer::StreamAckInterval() const {
  if (ackInterval > 0) return ackInterval;
  const LineSettings* settings = channel_.Settings();
  const int baud = settings != nullptr ? settings->baud : 9600;
  return std::clamp(baud / 10 * 2, kAckIntervalMin, kAckIntervalMax);
}

void ZmodemTransfer::Confirmed(long position) {
  if (position <= confirmed_) return;
  confirmed_ = position;
  status_->consecutiveErrors = 0;
  if (subpacketLimit_ < static_cast<int>(kMaxSubpacket) && position >= growAt_) {
    subpacketLimit_ *= 2;
    growAt_ = position + kGrowAfter * subpacketLimit_;
  }
}

// Streams the file from the position: ZCRCG subpackets without waiting, a
// ZCRCQ at each ack interval so that the receiver says where it is, ZCRCE
// at the end. A receiver that talks in between is heard at once: a ZACK
// is noted, anything else (a ZRPOS) ends the frame and goes to the
// caller.
int ZmodemTransfer::SendStreamedFrame() {
  long acknowledged = status_->position;
  const long interval = StreamAckInterval();
  // About 50 ms of the line at a time, 8 KiB at most: on a slow line every
  // frame goes at once, and a ZRPOS is never kept waiting behind a batch.
  const LineSettings* settings = channel_.Settings();
  const long bytesIn50Ms = (settings != nullptr ? settings->baud : 9600) / 10 / 20;
  streamBatchLimit_ = std::min<std::size_t>(kStreamBatchMax, static_cast<std::size_t>(std::max(bytesIn50Ms, 0L)));
  if (streamBatchLimit_ < 2 * kOutputBufferSize) streamBatchLimit_ = 0;
  struct Flushed {
    ZmodemTransfer& z;
    ~Flushed() {
      z.streamBatchLimit_ = 0;
      if (z.status_->error < 0) {
        z.streamBatch_.clear();
      } else {
        z.SendFailed(z.FlushStream());
      }
    }
  } flushed{*this};
  // After a resend the receiver is asked more often, so that the
  // subpackets can grow again soon; and the sender keeps no more than two
  // such stretches ahead of the last ZACK, since on a line that garbles a
  // subpacket every few hundred bytes whatever is in flight at a ZRPOS is
  // sent again.
  const auto stretch = [&] {
    return subpacketLimit_ < static_cast<int>(kMaxSubpacket) ? std::min<long>(interval, kGrowAfter * subpacketLimit_)
                                                             : interval;
  };
  for (;;) {
    const bool ahead = status_->position - acknowledged >= kAckIntervalsAhead * stretch();
    // Nothing is waited for while frames are still gathered here.
    if (ahead && SendFailed(FlushStream())) return 0;
    if (ahead || channel_.RxCount() > 0) {
      const int talk = BackChannel();
      if (talk == 2) return 0;
      if (talk == 1) {
        if (status_->error < 0 || CheckAbort()) return 0;
        const int type = ReadFrameHeader(0);
        if (type == kZack) {
          const long reached = HeaderPosition();
          if (reached > acknowledged && reached <= status_->position) acknowledged = reached;
          Confirmed(acknowledged);
          continue;
        }
        if (status_->error < 0) return 0;
        // Whatever the receiver wants, it does not want this frame: end
        // it, so that what is still on its way is no frame it must read.
        SendFailed(SendDataSubpacket(0, kZcrce));
        return type;
      }
      if (ahead) {
        // What is in flight takes the line its time before the receiver
        // can acknowledge it; only a silence beyond that is an error. A
        // ZACK garbled on its way back is asked for again with an empty
        // ZCRCQ, or sender and receiver would both wait for each other
        // until the error limit.
        if (!AwaitStreamAck(LineTimeMs(status_->position - acknowledged))) return 0;
        continue;
      }
    }
    if (CheckAbort()) return 0;
    Notify("SendDataFrame: sending @%ld", status_->position);
    const bool resend = resendFlag_ != 0;
    const bool last = FillSubpacket() != 0;
    if (status_->error < 0) return 0;
    std::uint8_t end = kZcrcg;
    if (resend) {
      // The first frame after a ZRPOS waits for its ZACK: the receiver
      // has then thrown away what was in flight before it.
      end = kZcrcw;
    } else if (last) {
      end = kZcrce;
    } else if (status_->position >= nextAckRequest_) {
      end = kZcrcq;
      nextAckRequest_ = status_->position + stretch();
    }
    if (SendFailed(SendDataSubpacket(status_->blockLength, end))) return 0;
    if (status_->blockLength > 0) ++status_->blocksCount;
    if (end == kZcrcw) return 0;
    if (end == kZcrce) return kNoReplyOwed;
  }
}

int ZmodemTransfer::SendDataFrame() {
  if (streaming_) {
    garbageCount_ = 0;
    if (BackChannel() == 1) {
      // The receiver spoke before the frame began: hear it out first.
      return 0;
    }
    bytesSinceSync_ = 0;
    headerData_ = PositionData(status_->position);
    if (SendFailed(SendBinaryHeader(kZdata, headerData_))) return 0;
    if (CheckAbort()) return 0;
    return SendStreamedFrame();
  }
  long acknowledged = status_->position;
  bool last = resendFlag_ != 0;
  const auto endBackTalk = [this] {
    Notify("BackChannel: backtalk ZCAN/ZPAD");
    SendFailed(SendDataSubpacket(0, kZcrce));
    return 0;
  };

  garbageCount_ = 0;
  switch (BackChannel()) {
    case 1:
      return endBackTalk();
    case 2:
      return 0;
    default:
      break;
  }
  bytesSinceSync_ = 0;
  headerData_ = PositionData(status_->position);
  if (SendFailed(SendBinaryHeader(kZdata, headerData_))) return 0;
  if (CheckAbort()) return 0;

  for (;;) {
    const long size = status_->fileSize;
    const bool atEnd = status_->position >= size;
    bool waitAsked = false;
    const bool look = !windowedOption || status_->position - acknowledged >= windowSize ||
                      (last && status_->position > acknowledged && atEnd);
    if (look) {
      for (;;) {
        const int talk = BackChannel();
        if (talk == 2) return 0;
        if (talk == 0) {
          if (windowedOption && atEnd) {
            const bool onlyLastOpen = status_->position - status_->blockLength == acknowledged;
            if (status_->position <= acknowledged || onlyLastOpen) return 0;
            waitAsked = true;
          }
          break;
        }
        if (status_->error < 0 || CheckAbort()) return 0;
        if (!windowedOption) {
          if (!atEnd) endBackTalk();
          return 0;
        }
        const int type = ReadFrameHeader(0);
        if (type != kZack) return type;
        const bool onlyLastOpen = status_->position - status_->blockLength == acknowledged;
        if (atEnd && onlyLastOpen) return kZack;
        // The acknowledgement says how far the receiver has come; one
        // that was lost or arrives late then cannot make the count drift.
        // A receiver that leaves the position out is counted by lengths.
        const long reached = HeaderPosition();
        if (reached > acknowledged && reached <= status_->position) {
          acknowledged = reached;
        } else if (reached == 0 || reached > status_->position) {
          acknowledged += onlyLastOpen ? status_->blockLength : lastSubpacketLength_;
        }
        Confirmed(acknowledged);
        if (atEnd && acknowledged >= status_->position) return kZack;
      }
      if (CheckAbort()) return 0;
    }

    if (windowedOption) {
      if (status_->position - acknowledged >= windowSize || atEnd || waitAsked) {
        if (!WaitForReceiver()) return 0;
        continue;
      }
      Notify("SendDataFrame: sending @%ld", status_->position);
      last = FillSubpacket() != 0;
      if (status_->error < 0) return 0;
      if (SendFailed(SendDataSubpacket(status_->blockLength, last ? kZcrcw : kZcrcq))) return 0;
    } else {
      if (atEnd) return 0;
      Notify("SendDataFrame: sending @%ld", status_->position);
      last = FillSubpacket() != 0;
      if (status_->error < 0) return 0;
      if (SendFailed(SendDataSubpacket(status_->blockLength, last ? kZcrcw : kZcrcg))) return 0;
    }

    if (status_->position < size) {
      ++status_->blocksCount;
      // The frame ends short of the file: a resend, or the receiver's
      // buffer is full. Its answer is read by the caller.
      if (last) return 0;
    }
    if (CheckAbort()) return 0;
    if (!windowedOption && status_->position >= size) return 0;
  }
}

void ZmodemTransfer::SendFileData() {
  bool counted = false;
  for (;;) {
    while (status_->position < status_->fileSize) {
      int reply = SendDataFrame();
      if (status_->error < 0) return;
      for (;;) {
        if (reply == kNoReplyOwed) break;
        if (reply == 0) reply = ReadFrameHeader(0);
        if (reply == kZrinit || reply == kZskip) {
          status_->error = xfer::kCancelled;
          return;
        }
        if (reply == kZack) {
          Notify("SendFile: received an ACK frame");
          // Only an acknowledgement that moves on clears the error count:
          // the one for the empty subpacket after a ZRPOS comes whatever
          // the line is like.
          const long reached = HeaderPosition();
          if (reached <= status_->position) Confirmed(reached);
          resendFlag_ = 0;
          break;
        }
        if (reply == kZrpos) {
          RestartAt(HeaderPosition());
          if (status_->error < 0) return;
          break;
        }
        Notify("SendFile: frame type %d", reply);
        if (status_->error < 0) return;
        // A receiver that keeps answering out of turn must not hold the
        // sender here for ever.
        CountError(xfer::kErrorLimit);
        if (status_->error < 0) return;
        reply = 0;
      }
    }
    if (!counted) ++status_->filesCount;
    counted = true;
    if (SendFailed(SendBinaryHeader(kZeof, PositionData(status_->position)))) return;
    if (TakeFileEnd()) return;
    if (status_->error < 0) return;
  }
}

bool ZmodemTransfer::TakeFileEnd() {
  for (;;) {
    // A streamed file's tail may still be on the line: the receiver
    // answers once it has it all. That much time, and a second for the
    // answer, is waited out on the port's descriptor before the header
    // readers take over.
    const long inFlight = status_->position - confirmed_;
    if (streaming_ && inFlight > 0 && channel_.RxCount() <= 0) {
      if (const int ready = channel_.WaitForInput(LineTimeMs(inFlight) + kAcknowledgementWaitMs); ready < 0) {
        SendFailed(ready);
        return false;
      }
    }
    const int type = ReadFrameHeader(0);
    // A ZCRCQ's acknowledgement may still have been on its way.
    if (type == kZack) {
      if (HeaderPosition() <= status_->position) Confirmed(HeaderPosition());
      continue;
    }
    // A receiver that lost the tail asks for it again instead of taking
    // the end; it is served, so that no file is left short while this
    // side reports success.
    if (type != kZrpos) {
      if (type == kZrinit) status_->consecutiveErrors = 0;
      return true;
    }
    RestartAt(HeaderPosition());
    return false;
  }
}

void ZmodemTransfer::RestartAt(long position) {
  // A receiver asking again for a place it asked for before has had
  // nothing new: that counts, so that a line that never carries a whole
  // frame ends the transfer instead of holding both ends for ever.
  if (position > confirmed_) {
    Confirmed(position);
  } else {
    CountError(xfer::kErrorLimit);
  }
  // A subpacket that did not get through may not fit between two of the
  // line's faults: the next ones are shorter, until the line proves clean
  // again. A ZRPOS that only repeats the last request changes nothing.
  if (!resendFlag_) {
    subpacketLimit_ = std::max(static_cast<int>(kMinSubpacket), subpacketLimit_ / 2);
    growAt_ = position + kGrowAfter * subpacketLimit_;
  }
  status_->position = position;
  readPosition_ = engine_->Seek(position, 0) == 0 ? position : -1;
  nextAckRequest_ = position + std::min<long>(StreamAckInterval(), kGrowAfter * subpacketLimit_);
  Notify("SendFileData: ZRPOS location %ld", position);
  resendFlag_ = 1;
  channel_.FlushOutput();
}

int ZmodemTransfer::CloseLink() {
  SendFailed(SendHexHeader(kZfin, HeaderData{}));
  const bool failedBefore = status_->error < 0;
  while (status_->error >= 0) {
    int type = ReadFrameHeader(0);
    if (type == kZrinit || type == kZferr) type = ReadFrameHeader(0);
    if (type == kZfin) break;
    Notify("CloseLink: got %d instead of ZFIN", type);
    if (status_->error < 0) break;
    CountError(xfer::kWrongFrame);
    if (status_->error < 0) break;
    SendFailed(SendHexHeader(kZfin, HeaderData{}));
  }
  if (!failedBefore && status_->error < 0) Notify("Error sending ZFIN frame");
  WriteChar('O');
  WriteChar('O');
  return status_->error;
}

}  // namespace kestrova
