// The file-level receiver of ZmodemTransfer: the offer handshake, the
// decision how to open an existing file, the data phase with its positions
// and acknowledgements, and the close with the offered time stamp.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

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

// An offer that overflowed the data buffer is read to its end up to this
// many bytes more, so that its rest is not taken for garbage before the
// next header.
constexpr int kOverlongSkipLimit = 64 * 1024;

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

// Why a stripped name may not be written in the receive folder, or ""
// when it may: it must be a plain last component, not a folder reference.
std::string UnsafeNameReason(std::string_view offered, std::string_view stripped) {
  if (offered.empty()) return "an empty name";
  if (stripped.empty()) return "no file name after its folder part";
  if (stripped == "." || stripped == "..") return "the name of a folder, not of a file";
  return {};
}

// The name a received file is written under: each control character
// (0x01 to 0x1F and 0x7F) becomes "~", as in the names the extraction makes
// from record texts, so that a line feed cannot split a list of paths
// printed one a line and an escape sequence cannot reach the terminal.
std::string WithoutControlCharacters(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '~';
  }
  return safe;
}

// The offered name as a one-item list for the engine's search: in double
// quotes, so that blanks, commas and semicolons in it stay part of it.
std::string AsListItem(const std::string& name) {
  return name.find('"') == std::string::npos ? '"' + name + '"' : name;
}

}  // namespace

int ZmodemTransfer::Receive(void* /*reserved*/) {
  status_->Reset(0);
  endedOnError_ = false;
  staleBudget_ = 0;
  receivedNames_.clear();
  offerOverlong_ = false;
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
  // Every name the engine sees is resolved under the receive folder; an
  // engine the host lent keeps its own folder afterwards.
  FileEngine* const engine = engine_;
  const std::string previousFolder = engine->BaseFolder();
  engine->SetBaseFolder(receiveFolder_);
  while (GetFileName() == 1) {
    if (!TakeOffer(nameBuffer)) {
      // Never written: a name that could leave the receive folder or
      // does not fit is refused like a file the receiver already has.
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
      if (!FinishLocalFile()) break;
    }
    status_->fileName.clear();
  }
  EndTransfer();
  // The engine may have been discarded on the way (CheckLocalFile).
  if (engine_ == engine) engine->SetBaseFolder(previousFolder);
}

bool ZmodemTransfer::FinishLocalFile() {
  if (!fileOpen_) return true;
  if (status_->fileTime != -1) {
    engine_->SetFromUnixTime(status_->fileTime);
    engine_->ApplyTime();
  }
  // The engine gathers writes into blocks: only closing tells whether
  // the last of them reached the file.
  const bool closed = engine_->Close() == 0;
  fileOpen_ = 0;
  if (closed) return true;
  status_->error = xfer::kShortDiskWrite;
  Notify("Failed to write file");
  EndTransfer();
  return false;
}

bool ZmodemTransfer::SyncReceivedFiles() {
  if (receivedNames_.empty() || engine_ == nullptr) return true;
  // One sync for the session, not one as each file closes: a journalling
  // file system then commits once for all of them.
  const int synced = engine_->SyncFiles(receivedNames_);
  receivedNames_.clear();
  if (synced == 0) return true;
  status_->error = xfer::kShortDiskWrite;
  Notify("Failed to write files to the disk");
  EndTransfer();
  return false;
}

void ZmodemTransfer::RefuseOffer(std::string_view name, std::string reason) {
  Notify("Refused file name");
  status_->refused.push_back({std::string(name), std::move(reason)});
  status_->OfferRefused(status_->refused.back());
}

void ZmodemTransfer::SkipRestOfSubpacket() {
  for (int skipped = 0; skipped < kOverlongSkipLimit; ++skipped) {
    const int c = ReadByte();
    if (c < 0) return;
    if (c >= kFrameEndFlag) {
      const int checkBytes = headerFormat_ == kZbin32 ? 4 : 2;
      for (int i = 0; i < checkBytes; ++i) {
        if (ReadByte() < 0) return;
      }
      return;
    }
  }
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
  if (std::exchange(offerOverlong_, false)) {
    // Its name is cut, and the rest of the offer was never checked.
    RefuseOffer(offered, "an offer longer than one subpacket");
    return false;
  }
  if (offered.size() > kNameMax) {
    RefuseOffer(offered, "a name longer than 143 characters");
    return false;
  }
  std::memcpy(nameBuffer.data(), offered.data(), offered.size());
  const std::string_view name(nameBuffer.data(), offered.size());
  // The directory part goes even when stripping is off: a received file
  // is written in the receive folder and nowhere else.
  const std::string_view stripped = StripPath(name);
  status_->fileName = WithoutControlCharacters(stripped);
  if (stripPathOption) Notify("Stripped filename %s", status_->fileName.c_str());
  std::string reason = UnsafeNameReason(offered, stripped);
  if (reason.empty()) return true;
  RefuseOffer(offered, std::move(reason));
  return false;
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
      case kZfile: {
        // The options stay in the header data; a damaged offer is simply
        // asked for again.
        const int r = ReadDataSubpacket();
        if (r >= 0) return 1;
        if (status_->error < 0) return 0;
        if (r == linkerr::kShortWrite) {
          // More than a subpacket holds: asked for again it would come
          // again, the same, for ever. It is refused (ZSKIP) instead.
          SkipRestOfSubpacket();
          if (status_->error < 0) return 0;
          offerOverlong_ = true;
          return 1;
        }
        break;
      }
      case kZfin:
        SendHexHeader(kZfin, HeaderData{});
        channel_.GetChar(kFirstOverMs);
        channel_.GetChar(kSecondOverMs);
        // The files go to the disk together; only then is the receive a
        // success. A sender waits for no disk of ours: it has had every
        // byte it sent acknowledged.
        SyncReceivedFiles();
        return 0;
      default:
        // ZCOMMAND among them: a remote command is never run.
        Notify("GetFileName: frame_type=%d", type);
        if (type == kZrqinit) {
          // The pause lets the rest of the invitation's line end come, to
          // be dropped; when the header reader has consumed it already,
          // there is nothing to wait for.
          if (!hexTrailerSeen_) {
            Pause(kAfterInvitationPauseMs);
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
  if (engine_->BeginSearch(AsListItem(status_->fileName), false) != 0) {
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
    if (std::find(receivedNames_.begin(), receivedNames_.end(), name) == receivedNames_.end()) {
      receivedNames_.push_back(name);
    }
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
