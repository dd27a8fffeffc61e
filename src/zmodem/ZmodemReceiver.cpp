// The file-level receiver of ZmodemTransfer: the offer handshake, the
// decision how to open an existing file, the data phase with its positions
// and acknowledgements, and the close with the offered time stamp.
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "zmodem/ZmodemTransfer.h"

namespace kestrova {
namespace {

using namespace zm;

// The name buffer: 143 characters and a NUL.
constexpr std::size_t kNameBufferSize = 144;
constexpr std::size_t kNameMax = kNameBufferSize - 1;

// ZRINIT: no receive buffer limit; full duplex, overlapped disk I/O,
// break, CRC-32.
constexpr int kReceiverCaps = kCanFdx | kCanOvio | kCanBrk | kCanFc32;

// The sender's closing "OO": the first may take a while to come, the
// second follows at once. Neither is needed.
constexpr int kFirstOverMs = 2000;
constexpr int kSecondOverMs = 500;
// After a ZRQINIT the sender may still be sending its line end.
constexpr int kAfterInvitationPauseMs = 200;
constexpr int kLineEndLooks = 20;
constexpr int kLineEndLookMs = 100;
constexpr int kDiskPauseMs = 70;
// A sender streaming into a pseudo-terminal or a serial driver can have
// some 20 KiB on its way when it is asked to go back; more than this is
// counted as garbage again.
constexpr long kStaleBudget = 64 * 1024;

// Management options (ZF1) that decide about an existing file.
constexpr int kZmnewl = 1;
constexpr int kZmapnd = 3;
constexpr int kZmclob = 4;
constexpr int kZmnew = 5;
constexpr int kZmdiff = 6;
constexpr int kZmprot = 7;

// Offer figures are only compared, never used to size anything; they are
// capped so that an absurd one cannot overflow.
constexpr long kFigureCap = 1L << 40;

// Reads an unsigned number in `base` at `pos` after spaces: false when no
// digit is there.
bool ParseFigure(std::string_view text, std::size_t& pos, int base, long& value) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    const int digit = (c >= '0' && c <= '9') ? c - '0' : -1;
    if (digit < 0 || digit >= base) break;
    if (value < kFigureCap) value = value * base + digit;
    ++pos;
  }
  if (value > kFigureCap) value = kFigureCap;
  return pos > start;
}

// A name that may be written in the receive folder: a plain last
// component, not a folder reference, and one the name buffer holds.
bool SafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kNameMax;
}

}  // namespace

int ZmodemTransfer::Receive(void* /*reserved*/) {
  status_->Reset(0);
  endedOnError_ = false;
  staleBudget_ = 0;
  channel_.FlushInput(0);
  ReceiveFiles();
  return status_->error;
}

int ZmodemTransfer::SendReceiverInit() {
  const HeaderData caps = {0, 0, 0, static_cast<std::uint8_t>(kReceiverCaps)};
  return SendHexHeader(kZrinit, caps);
}

long ZmodemTransfer::HeaderPosition() const {
  return static_cast<long>(
      static_cast<std::uint32_t>(headerData_[kZp0]) | static_cast<std::uint32_t>(headerData_[kZp1]) << 8 |
      static_cast<std::uint32_t>(headerData_[kZp2]) << 16 | static_cast<std::uint32_t>(headerData_[kZp3]) << 24);
}

void ZmodemTransfer::CloseLocalFile() {
  if (fileOpen_ && engine_ != nullptr) engine_->Close();
  fileOpen_ = 0;
}

void ZmodemTransfer::ReceiveFiles() {
  status_->direction = 0;
  if (!AllocateBuffers()) return;
  std::vector<char> nameBuffer;
  try {
    nameBuffer.assign(kNameBufferSize, '\0');
  } catch (const std::bad_alloc&) {
    EndTransfer();
    status_->error = xfer::kNoBuffer;
    return;
  }
  while (GetFileName() == 1) {
    if (!TakeOffer(nameBuffer)) {
      // Never written: a name that could leave the receive folder or
      // does not fit is refused like a file the receiver already has.
      Notify("Refused file name");
      status_->error = xfer::kSkip;
    } else {
      if (CheckLocalFile() < 0) break;
      if (OpenFile() == 0) break;
    }
    if (status_->error == xfer::kSkip) {
      status_->error = 0;
      SendHexHeader(kZskip, HeaderData{});
    } else {
      ReadFileData();
      if (status_->error < 0) break;
      if (fileOpen_) {
        if (status_->fileTime != -1) {
          engine_->SetFromUnixTime(status_->fileTime);
          engine_->ApplyTime();
        }
        CloseLocalFile();
      }
    }
    status_->fileName.clear();
  }
  EndTransfer();
}

bool ZmodemTransfer::TakeOffer(std::vector<char>& nameBuffer) {
  const auto length = std::min(static_cast<std::size_t>(status_->blockLength), dataBuffer_.size());
  const std::string text(dataBuffer_.begin(), dataBuffer_.begin() + static_cast<std::ptrdiff_t>(length));
  const std::string_view offer(text);
  const std::size_t nul = offer.find('\0');
  const std::string_view offered = offer.substr(0, nul);

  // The figures first: they belong to this offer even when its name is
  // refused.
  if (nul != std::string_view::npos) {
    const std::string_view figures = offer.substr(nul + 1);
    std::size_t pos = 0;
    long size = 0;
    if (ParseFigure(figures, pos, 10, size)) {
      status_->fileSize = size;
      long time = 0;
      status_->fileTime = (ParseFigure(figures, pos, 8, time) && time != 0) ? time : -1;
    }
  }

  std::fill(nameBuffer.begin(), nameBuffer.end(), '\0');
  if (offered.size() > kNameMax) return false;
  std::memcpy(nameBuffer.data(), offered.data(), offered.size());
  const std::string_view name(nameBuffer.data(), offered.size());
  // The directory part goes even when stripping is off: a received file
  // is written in the current folder and nowhere else.
  const std::string_view stripped = StripPath(name);
  status_->fileName.assign(stripped);
  if (stripPathOption) Notify("Stripped filename %s", status_->fileName.c_str());
  return SafeName(stripped);
}

int ZmodemTransfer::GetFileName() {
  for (;;) {
    Notify("GetFileName: sending RINIT");
    SendReceiverInit();
    if (status_->error < 0) {
      Notify("GetFileName: Error sending RINIT");
      return 0;
    }
    const int type = ReadFrameHeader(1);
    // A failure already decided (five CANs from the sender, an abort) is
    // the outcome: counting it once more could turn a cancel into -908.
    if (status_->error < 0) return 0;
    switch (type) {
      case kZsinit:
        // The attention string is not used.
        if (ReadDataSubpacket() >= 0) {
          Notify("GetFileName: good ZSINIT");
          SendHexHeader(kZack, HeaderData{});
        } else if (status_->error < 0) {
          return 0;  // cancelled inside the subpacket: the sender is gone
        } else {
          Notify("GetFileName: ZSINIT + bad packet");
          ++status_->totalErrors;
          if (++status_->consecutiveErrors >= errorLimit) status_->error = xfer::kErrorLimit;
        }
        break;
      case kZfile:
        // The options stay in the header data; a damaged offer is simply
        // asked for again.
        if (ReadDataSubpacket() >= 0) return 1;
        break;
      case kZfin:
        SendHexHeader(kZfin, HeaderData{});
        channel_.GetChar(kFirstOverMs);
        channel_.GetChar(kSecondOverMs);
        return 0;
      default:
        // ZCOMMAND among them: a remote command is never run.
        Notify("GetFileName: frame_type=%d", type);
        if (type == kZrqinit) {
          Pause(kAfterInvitationPauseMs);
          if (!hexTrailerSeen_) {
            for (int look = 0; look < kLineEndLooks; ++look) {
              const int c = channel_.GetChar(kLineEndLookMs);
              if (c < 0 || (c & 0x7F) == kLf) break;
            }
          }
        } else {
          ++status_->totalErrors;
          if (++status_->consecutiveErrors >= errorLimit) status_->error = xfer::kErrorLimit;
        }
        break;
    }
    if (status_->error < 0) return 0;
  }
}

int ZmodemTransfer::CheckLocalFile() {
  conversionOption = headerData_[kZf0];
  managementOption = headerData_[kZf1];
  if (engine_->BeginSearch(status_->fileName, false) != 0) {
    // The engine could not keep its search state: it is not trusted
    // again, and the transfer ends.
    Notify("File engine is not available");
    CloseLocalFile();
    engine_ = nullptr;
    ownedEngine_.reset();
    status_->error = fileerr::kNoMemory;
    EndTransfer();
    return -1;
  }
  engine_->SetNameTestedFile(true);
  const int exists = engine_->NextFile();
  engine_->SetNameTestedFile(false);
  if (exists != 1) return 0;
  engine_->ForgetSize();
  engine_->LoadFileTime();
  localFileTime_ = static_cast<int>(engine_->GetUnixTime());
  engine_->GetFileSize();
  return 1;
}

int ZmodemTransfer::OpenFile() {
  if (status_->direction == 1) {
    status_->fileName = engine_->CurrentName();
    fileOpen_ = engine_->Open(status_->fileName, "rb") == 0 ? 1 : 0;
    if (!fileOpen_) {
      status_->error = xfer::kOpenFailed;
      Notify("Failed to open file");
      EndTransfer();
      return 0;
    }
    status_->fileSize = engine_->GetFileSize();
    status_->position = 0;
    return 1;
  }
  const int r = resumeOption;
  const int c = conversionOption;
  const int m = managementOption;
  const long offeredSize = status_->fileSize;
  const long offeredTime = status_->fileTime;
  const std::string& name = status_->fileName;
  const bool resume = r != 0 || c == kZcresum;

  const auto open = [&](std::string_view mode) { fileOpen_ = engine_->Open(name, mode) == 0 ? 1 : 0; };
  const auto replace = [&] {
    CloseLocalFile();
    open("wb");
    status_->position = 0;
  };
  const auto skip = [&] {
    CloseLocalFile();
    status_->error = xfer::kSkip;
  };
  const auto failed = [&] {
    status_->error = xfer::kOpenFailed;
    Notify("Failed to open file");
    EndTransfer();
    return 0;
  };

  status_->position = 0;
  appendBase_ = 0;
  Notify("Opening file %s", name.c_str());
  if (m == kZmclob) {
    open("wb");
    if (!fileOpen_) return failed();
  } else if (r == 0 && c != kZcresum && m <= 0) {
    open("wb");
  } else {
    open("ab");
    if (!fileOpen_) return failed();
    const long local = engine_->Tell();
    if (local < 0) return failed();
    const bool appendAnyway = !resume && (m == kZmapnd || m == kZmdiff);
    if (offeredSize < local && !appendAnyway) {
      if (resume && m == 0) {
        replace();
      } else if (m == kZmnewl || m == kZmnew) {
        if (localFileTime_ < offeredTime) {
          replace();
        } else {
          skip();
        }
      } else if (m == kZmprot) {
        skip();
      } else {
        // Any other choice appends the incoming file, from its position
        // 0, behind what is there.
        appendBase_ = local;
      }
    } else {
      status_->position = local;
      if (local > 0) {
        if (resume) {
          if (local == offeredSize) {
            if (offeredTime != -1 && offeredTime != localFileTime_) {
              engine_->SetFromUnixTime(offeredTime);
              engine_->ApplyTime();
            }
            skip();
          } else {
            Notify("Resuming at offset %ld", local);
          }
        } else if (m == kZmapnd) {
          Notify("Appending at offset %ld", local);
        } else if (m == kZmdiff) {
          if (local == offeredSize && offeredTime == localFileTime_) {
            skip();
          } else {
            replace();
            Notify("File Opened");
          }
        } else if (m == kZmnewl) {
          if (offeredTime <= localFileTime_ && offeredSize <= local) {
            skip();
          } else {
            replace();
          }
        } else if (m == kZmnew) {
          if (offeredTime <= localFileTime_) {
            skip();
          } else {
            replace();
          }
        }
        // Any other choice continues at the local end.
      }
    }
  }
  if (fileOpen_) {
    ++status_->filesCount;
    return CheckAbort() ? 0 : 1;
  }
  if (status_->error == xfer::kSkip) return 1;
  return failed();
}

void ZmodemTransfer::ReadFileData() {
  Notify("ReadFileData: reading name");
  SendPositionHeader(kZrpos);
  if (status_->error < 0) {
    Notify("ReadFileData: Error sending ZRPOS");
    return;
  }
  while (!CheckAbort()) {
    int r = 0;
    const int t = ReadFrameHeader(1);
    if (status_->error < 0) {
      Notify("ReadFileData: Fatal error on header");
      return;
    }
    if (t == kZdata) {
      if (HeaderPosition() == status_->position) staleBudget_ = 0;  // back in step
      if (HeaderPosition() != status_->position) {
        // Stale data from before our last ZRPOS: ask again, no fault.
        Notify("ReadFileData: Mismatch in rx_pos");
        SendPositionHeader(kZrpos);
        continue;
      }
      if (pauseForDiskOption) {
        channel_.Hold();
        Pause(kDiskPauseMs);
      }
      Notify("NEW BYTE COUNT: %lx", static_cast<unsigned long>(status_->position));
      engine_->Seek(appendBase_ + status_->position, 0);
      if (pauseForDiskOption) channel_.Release();
      for (;;) {
        if (CheckAbort()) return;
        r = ReadDataSubpacket();
        if (status_->error < 0) return;
        if (r < 0) break;
        ++status_->blocksCount;
        const auto length = static_cast<std::size_t>(status_->blockLength);
        // Only a subpacket that carries data forward shows the line is
        // working. A sender answers each ZRPOS with an empty one, which
        // always gets through; were it to clear the count, a line whose
        // clear spells are too short for one full subpacket would have
        // the two ends asking and answering for ever.
        if (length > 0) status_->consecutiveErrors = 0;
        if (pauseForDiskOption) {
          channel_.Hold();
          Pause(kDiskPauseMs);
        }
        const long written = engine_->WriteBytes(std::span<const std::uint8_t>(dataBuffer_.data(), length));
        if (pauseForDiskOption) channel_.Release();
        if (length > 0 && written != static_cast<long>(length)) {
          status_->error = xfer::kShortDiskWrite;
          EndTransfer();
          return;
        }
        Notify("ReadFileData: read @%ld", status_->position);
        status_->position += static_cast<long>(length);
        if (r == kZcrcq || r == kZcrcw) {
          Notify("Sending a ZACK");
          SendPositionHeader(kZack);
        }
        if (r == kZcrce || r == kZcrcw) break;
      }
    } else if (t == kZeof) {
      if (HeaderPosition() == status_->position) {
        Notify("ReadFileData: frame_type=%d", t);
        // A whole file is progress too, also an empty one.
        status_->consecutiveErrors = 0;
        return;
      }
      // Ignored: the sender may still be sending what we asked for.
      Notify("ZEOF at wrong position");
    } else {
      Notify("ReadFileData: frame_type=%d", t);
      r = xfer::kMalformed;
    }
    const bool noPad = headerFormat_ == linkerr::kNoByte;
    // A header that failed its checks was counted where it was read; a
    // frame that is well formed but out of place is counted here.
    const bool counted = t < 0;
    if (r < 0 && !noPad && !counted) {
      ++status_->totalErrors;
      if (++status_->consecutiveErrors >= errorLimit) {
        status_->error = xfer::kErrorLimit;  // the driver ends the transfer
        return;
      }
    }
    if (r < 0 || noPad) {
      // After a damaged frame the sender may have much more on its way;
      // after mere garbage or silence, no more than that is skipped.
      if (r < 0 && garbageCount_ < kGarbageLimit) staleBudget_ = kStaleBudget;
      channel_.FlushInput(0);
      SendPositionHeader(kZrpos);
      Notify("Sending a new file offset!!!");
    }
  }
}

}  // namespace kestrova
