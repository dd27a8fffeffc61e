#include "zmodem/ZmodemTransfer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace kestrova {
namespace {

using namespace zm;

// Time-outs in milliseconds. A byte inside a frame may be 2.5 s late; a
// pad is waited for in one-second steps, ten of them, so that an abort is
// seen at least once a second while the line is silent.
constexpr int kByteTimeoutMs = 2500;
constexpr int kPadWaitMs = 1000;
constexpr int kPadWaits = 10;
// After a CAN the next byte tells a cancel from a lone escape; it follows
// at once when it is one.
constexpr int kSecondCanMs = 120;
// The hex header's line end follows its last digit; give it the time of a
// few bytes at slow speeds before looking.
constexpr int kTrailerPauseMs = 55;
constexpr int kTrailerLooks = 5;
constexpr int kGarbageMessageEvery = 512;
constexpr int kGarbageAbortCheckEvery = 256;
constexpr int kNoRoom = xfer::kNoBuffer;

// How each byte value goes on the line: as itself, always escaped (ZDLE,
// and the flow-control bytes with and without the high bit, which a line
// or a driver may act on), or escaped only right after '@' (carriage
// return: some line equipment takes the sequence CR @ CR as a command,
// and escaping CR after '@' is all it takes to break that sequence; sent
// plain elsewhere, as the protocol has it, a file of text lines goes with
// less overhead).
enum Escape : std::uint8_t { kPlain = 0, kAlways = 1, kAfterAt = 2 };

constexpr std::array<std::uint8_t, 256> kEscapeTable = [] {
  std::array<std::uint8_t, 256> table{};
  constexpr std::uint8_t kEscaped[] = {0x10, 0x90, 0x11, 0x91, 0x13, 0x93, kZdle};
  for (const std::uint8_t byte : kEscaped) table[byte] = kAlways;
  table[0x0D] = kAfterAt;
  table[0x8D] = kAfterAt;
  return table;
}();

constexpr bool MustEscape(std::uint8_t byte, std::uint8_t previous) {
  const std::uint8_t kind = kEscapeTable[byte];
  return kind == kAlways || (kind == kAfterAt && (previous & 0x7F) == '@');
}

constexpr bool IsFlowControl(int c) {
  return (c & 0x7F) == kXon || (c & 0x7F) == kXoff;
}

constexpr bool IsEndCode(int value) {
  return value == (kZcrce | kFrameEndFlag) || value == (kZcrcg | kFrameEndFlag) || value == (kZcrcq | kFrameEndFlag) ||
         value == (kZcrcw | kFrameEndFlag);
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Upper-case letters are not hex digits in ZMODEM; real receivers
  // refuse them too.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ZmodemTransfer::ZmodemTransfer(LinkChannel& channel, TransferStatus* status)
    : XferProtocol(channel, status), outBuffer_(kOutputBufferSize, 0) {
  dataBuffer_.assign(kDataBufferSize, 0);
  status_->protocolKind = kProtocolZmodem;
  status_->checkType = 4;
}

ZmodemTransfer::~ZmodemTransfer() = default;

// ---------------------------------------------------------------- sending

int ZmodemTransfer::AppendRaw(std::uint8_t byte) {
  if (outLength_ >= outBuffer_.size()) return kNoRoom;
  outBuffer_[outLength_++] = byte;
  lastEncoded_ = byte;
  return 0;
}

int ZmodemTransfer::EncodeByte(std::uint8_t byte) {
  if (!MustEscape(byte, lastEncoded_)) return AppendRaw(byte);
  if (outLength_ + 2 > outBuffer_.size()) return kNoRoom;
  outBuffer_[outLength_++] = kZdle;
  lastEncoded_ = static_cast<std::uint8_t>(byte ^ kEscapeXor);
  outBuffer_[outLength_++] = lastEncoded_;
  return 0;
}

int ZmodemTransfer::WriteOutput() {
  if (streamBatchLimit_ > 0) {
    streamBatch_.insert(streamBatch_.end(), outBuffer_.begin(), outBuffer_.begin() + static_cast<long>(outLength_));
    return streamBatch_.size() >= streamBatchLimit_ ? FlushStream() : 0;
  }
  const int written = WriteBuffer(Output());
  return written < 0 ? written : 0;
}

int ZmodemTransfer::FlushStream() {
  if (streamBatch_.empty()) return 0;
  const int written = WriteBuffer(streamBatch_);
  streamBatch_.clear();
  return written < 0 ? written : 0;
}

int ZmodemTransfer::SendHexHeader(int type, const HeaderData& data) {
  const std::array<std::uint8_t, 5> covered = {static_cast<std::uint8_t>(type), data[0], data[1], data[2], data[3]};
  const auto crc = static_cast<unsigned>(crc16_.Update(covered, 0));
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%c%c%c%c%02x%02x%02x%02x%02x%04x\r\n", kZpad, kZpad, kZdle,
                                   kZhex, covered[0], data[0], data[1], data[2], data[3], crc);
  BeginOutput();
  for (int i = 0; i < length; ++i) AppendRaw(static_cast<std::uint8_t>(text[i]));
  // An XON undoes a stray XOFF on the way; after ZACK and ZFIN the other
  // side may be about to read raw data or leave, so none is sent.
  if (type != kZack && type != kZfin) AppendRaw(kXon);
  return WriteOutput();
}

int ZmodemTransfer::SendBinaryHeader(int type, const HeaderData& data) {
  const std::array<std::uint8_t, 5> covered = {static_cast<std::uint8_t>(type), data[0], data[1], data[2], data[3]};
  const bool crc32 = UsesCrc32();
  BeginOutput();
  AppendRaw(kZpad);
  AppendRaw(kZdle);
  AppendRaw(crc32 ? kZbin32 : kZbin);
  for (const std::uint8_t byte : covered) EncodeByte(byte);
  if (crc32) {
    const std::uint32_t crc = ~crc32_.Update(covered, 0xFFFFFFFFu);
    for (int shift = 0; shift < 32; shift += 8) EncodeByte(static_cast<std::uint8_t>(crc >> shift));
  } else {
    const auto crc = crc16_.Update(covered, 0);
    EncodeByte(static_cast<std::uint8_t>(crc >> 8));
    EncodeByte(static_cast<std::uint8_t>(crc));
  }
  return WriteOutput();
}

int ZmodemTransfer::SendDataSubpacket(int length, std::uint8_t end) {
  if (length < 0 || static_cast<std::size_t>(length) > dataBuffer_.size()) return linkerr::kShortWrite;
  const std::span<const std::uint8_t> data(dataBuffer_.data(), static_cast<std::size_t>(length));
  const std::uint8_t endCode[1] = {end};
  const bool crc32 = UsesCrc32();
  status_->checkType = crc32 ? 4 : 3;
  BeginOutput();
  // Every data byte escaped, the end and the check still fit: the data go
  // straight into the buffer, one table look-up a byte.
  if (outBuffer_.size() < 2 * data.size() + 2) {
    Notify("Error sending encoded character");
    return kNoRoom;
  }
  std::uint8_t* out = outBuffer_.data();
  std::uint8_t previous = lastEncoded_;
  for (const std::uint8_t byte : data) {
    if (kEscapeTable[byte] == kPlain || !MustEscape(byte, previous)) {
      *out++ = byte;
      previous = byte;
    } else {
      *out++ = kZdle;
      previous = static_cast<std::uint8_t>(byte ^ kEscapeXor);
      *out++ = previous;
    }
  }
  outLength_ = static_cast<std::size_t>(out - outBuffer_.data());
  lastEncoded_ = previous;
  if (AppendRaw(kZdle) != 0 || AppendRaw(end) != 0) {
    Notify("Error sending encoded character");
    return kNoRoom;
  }
  if (crc32) {
    const std::uint32_t crc = ~crc32_.Update(endCode, crc32_.Update(data, 0xFFFFFFFFu));
    for (int shift = 0; shift < 32; shift += 8) {
      if (EncodeByte(static_cast<std::uint8_t>(crc >> shift)) != 0) {
        Notify("Error sending CRC-32");
        return kNoRoom;
      }
    }
  } else {
    const auto crc = crc16_.Update(endCode, crc16_.Update(data, 0));
    if (EncodeByte(static_cast<std::uint8_t>(crc >> 8)) != 0 || EncodeByte(static_cast<std::uint8_t>(crc)) != 0) {
      Notify("Error sending CRC-16");
      return kNoRoom;
    }
  }
  // The receiver answers a ZCRCW; the XON makes sure a stray XOFF cannot
  // hold that answer back.
  if (end == kZcrcw && AppendRaw(kXon) != 0) {
    Notify("Error sending encoded character");
    return kNoRoom;
  }
  return WriteOutput();
}

int ZmodemTransfer::SendPositionHeader(int type) {
  if (CheckAbort()) return status_->error;
  const auto position = static_cast<std::uint32_t>(status_->position);
  const HeaderData data = {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
                           static_cast<std::uint8_t>(position >> 16), static_cast<std::uint8_t>(position >> 24)};
  return SendHexHeader(type, data);
}

// -------------------------------------------------------------- receiving

int ZmodemTransfer::ReadPlainChar() {
  while (channel_.RxCount() > 0 || !CheckAbort()) {
    const int c = channel_.GetChar(kByteTimeoutMs);
    if (c < 0) return c;
    // Hex headers are seven-bit text; the high bit may be set on the way
    // (LF arrives as 0x8A from common peers).
    const int plain = c & 0x7F;
    if (plain == kXon || plain == kXoff) continue;
    return plain;
  }
  return status_->error;
}

int ZmodemTransfer::ReadHexByte() {
  const int high = HexDigit(ReadPlainChar());
  if (high < 0) return xfer::kMalformed;
  const int low = HexDigit(ReadPlainChar());
  if (low < 0) return xfer::kMalformed;
  return (high << 4) | low;
}

int ZmodemTransfer::ReadByte() {
  canCount_ = 0;
  if (channel_.RxCount() <= 0 && CheckAbort()) return status_->error;
  int c = 0;
  do {
    c = channel_.GetChar(kByteTimeoutMs);
    if (c < 0) return c;
    // Senders always escape the flow-control bytes, so a raw one was put
    // on the line by the line (or by a sender's habit of ending a hex
    // header with XON): it is no data and must stay out of the check.
  } while (IsFlowControl(c));
  if (c != kZdle) return c;
  canCount_ = 1;
  for (;;) {
    if (channel_.RxCount() > 0 && CheckAbort()) return status_->error;
    c = channel_.GetChar(kByteTimeoutMs);
    if (c < 0) return c;
    if (c != kCan) canCount_ = 0;
    switch (c) {
      case kCan:
        // ZDLE is CAN: the escape counts as the first of the five.
        if (++canCount_ >= kCanLimit) {
          status_->error = xfer::kCancelled;
          Notify("ReadByte: Remote end sent 5-CAN");
          return status_->error;
        }
        continue;
      case kZcrce:
      case kZcrcg:
      case kZcrcq:
      case kZcrcw:
        return c | kFrameEndFlag;
      case kZrub0:
        return 0x7F;
      case kZrub1:
        return 0xFF;
      default:
        return c ^ kEscapeXor;
    }
  }
}

int ZmodemTransfer::GetPad() {
  canCount_ = 0;
  int timeouts = 0;
  for (;;) {
    if (garbageCount_ >= kGarbageLimit) {
      Notify("GetPad: Exceeded garbage count");
      return 0;
    }
    if (channel_.RxCount() <= 0 && CheckAbort()) return 0;
    const int c = channel_.GetChar(kPadWaitMs);
    if (c == linkerr::kNoByte) {
      if (++timeouts >= kPadWaits) {
        Notify("GetPad: timeout on ZPAD");
        return 0;
      }
      if (CheckAbort()) return 0;
      continue;
    }
    if (c == kCan) {
      timeouts = 0;
      if (++canCount_ >= kCanLimit) {
        status_->error = xfer::kCancelled;
        Notify("GetPad: Remote end sent 5-CAN");
        EndTransfer();
        return 0;
      }
      if (CheckAbort()) return 0;
      if (channel_.GetChar(kSecondCanMs) == kCan) {
        ++canCount_;
      } else {
        canCount_ = 0;
        ++garbageCount_;
      }
      continue;
    }
    if (c == kZpad) {
      canCount_ = 0;
      return 1;
    }
    canCount_ = 0;
    timeouts = 0;
    ++garbageCount_;
    if (garbageCount_ % kGarbageMessageEvery == 0) Notify("GetPad: incoming garbage");
    if (garbageCount_ % kGarbageAbortCheckEvery == 0 && CheckAbort()) return 0;
  }
}

int ZmodemTransfer::GetHeaderType() {
  int c = 0;
  do {
    c = ReadPlainChar();
  } while (c == kZpad);
  if (c == kZdle) {
    c = ReadPlainChar();
    if (c < 0) Notify("GetHeaderType: error char %d", c);
    return c;
  }
  if (c < 0) {
    Notify("GetHeaderType: error char %d", c);
    return c;
  }
  ++garbageCount_;
  return 0;
}

int ZmodemTransfer::ReadHexFrameHeaderData() {
  hexTrailerSeen_ = 0;
  std::array<std::uint8_t, 7> bytes{};  // type, four data bytes, CRC high, CRC low
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int value = ReadHexByte();
    if (value < 0) return value;
    bytes[i] = static_cast<std::uint8_t>(value);
    if (i >= 1 && i <= 4) headerData_[i - 1] = bytes[i];
  }
  if (crc16_.Update(bytes, 0) != 0) {
    Notify("ReadHexFrameHeaderData: bad CRC-16");
    return xfer::kMalformed;
  }
  // The line end follows: CR LF, often with the high bit set on LF, then
  // XON. Consume it so that the next reader starts at the next frame; a
  // byte that cannot belong to a line end means this was no header.
  // The bytes that come within the pause are looked at as they come: a
  // sender waiting for every ZACK must not lose the pause each time. What
  // has not come by then is left for the next header search, which skips
  // it as garbage.
  const std::uint64_t deadline = Now() + kTrailerPauseMs;
  for (int look = 0; look < kTrailerLooks; ++look) {
    const std::uint64_t now = Now();
    const int c = channel_.GetChar(now < deadline ? static_cast<int>(deadline - now) : 0);
    if (c < 0) return bytes[0];
    const int plain = c & 0x7F;
    if (plain == kLf) {
      hexTrailerSeen_ = 1;
      return bytes[0];
    }
    if (plain == kCr || plain == kXon) continue;
    return xfer::kMalformed;
  }
  hexTrailerSeen_ = 1;
  return bytes[0];
}

int ZmodemTransfer::ReadBinaryHeaderData(bool crc32) {
  std::array<std::uint8_t, 9> bytes{};  // type, four data bytes, two or four check bytes
  const std::size_t count = crc32 ? 9 : 7;
  for (std::size_t i = 0; i < count; ++i) {
    const int value = ReadByte();
    if (value < 0) return value;
    // A header has no frame ends inside it.
    if (value >= kFrameEndFlag) return xfer::kMalformed;
    bytes[i] = static_cast<std::uint8_t>(value);
    if (i >= 1 && i <= 4) headerData_[i - 1] = bytes[i];
  }
  const std::span<const std::uint8_t> received(bytes.data(), count);
  if (crc32) {
    if (crc32_.Update(received, 0xFFFFFFFFu) != kCrc32Residue) {
      Notify("ReadBinaryHeaderData: bad CRC-32");
      return xfer::kMalformed;
    }
  } else if (crc16_.Update(received, 0) != 0) {
    Notify("ReadBinaryHeaderData: bad CRC-16");
    return xfer::kMalformed;
  }
  return bytes[0];
}

int ZmodemTransfer::ReadCrc32(int length, std::uint8_t end) {
  const std::span<const std::uint8_t> data(dataBuffer_.data(), static_cast<std::size_t>(length));
  const std::uint8_t endCode[1] = {end};
  std::uint32_t value = crc32_.Update(endCode, crc32_.Update(data, 0xFFFFFFFFu));
  for (int i = 0; i < 4; ++i) {
    const int c = ReadByte();
    if (c < 0) return c;
    if (c >= kFrameEndFlag) return xfer::kMalformed;
    value = Crc32Check::UpdateByte(static_cast<std::uint8_t>(c), value);
  }
  if (value != kCrc32Residue) {
    Notify("ReadCrc32: bad CRC-32");
    return xfer::kMalformed;
  }
  Notify("ReadCrc32:  good CRC-32");
  return 0;
}

int ZmodemTransfer::ReadFrameHeader(int returnOnError) {
  garbageCount_ = 0;
  for (;;) {
    if (!GetPad()) {
      headerFormat_ = linkerr::kNoByte;
      if (status_->error < 0) return status_->error;
    } else {
      headerFormat_ = GetHeaderType();
    }
    // What a streaming sender still had on its way when we asked it to go
    // back is no fault of the line: it is skipped, up to a budget, without
    // counting against the error limit.
    if (garbageCount_ >= kGarbageLimit && staleBudget_ > 0) {
      staleBudget_ -= std::min(staleBudget_, static_cast<long>(garbageCount_));
      Notify("ReadFrameHeader: skipping stale data");
      garbageCount_ = 0;
      continue;
    }
    int result = 0;
    switch (headerFormat_) {
      case 0:
        // Garbage before a header: look again until the garbage limit.
        if (garbageCount_ < kGarbageLimit) continue;
        Notify("GetPad: Exceeded garbage count");
        result = xfer::kMalformed;
        break;
      case kZbin:
        status_->checkType = 3;
        result = ReadBinaryHeaderData(false);
        break;
      case kZhex:
        result = ReadHexFrameHeaderData();
        break;
      case kZbin32:
        status_->checkType = 4;
        result = ReadBinaryHeaderData(true);
        break;
      default:
        if (headerFormat_ < 0x20 || headerFormat_ > 0x7E) {  // also the negative codes
          Notify("ReadFrameHeader: Header Type <%d>", headerFormat_);
        } else {
          Notify("ReadFrameHeader: Header Type %c", headerFormat_);
        }
        result = xfer::kMalformed;
        break;
    }
    if (result >= 0) return result;
    Notify("ReadFrameHeader: Frame type %d", result);
    if (status_->error < 0) return status_->error;
    ++status_->totalErrors;
    if (++status_->consecutiveErrors >= errorLimit) {
      status_->error = xfer::kErrorLimit;
      return status_->error;
    }
    if (returnOnError) return result;
  }
}

namespace {

// The bytes a run of plain data stops at: ZDLE, and XON and XOFF with or
// without their high bit (never data when they come raw).
constexpr std::array<bool, 256> MakeRunStops() {
  std::array<bool, 256> stops{};
  for (const std::uint8_t byte :
       {kZdle, kXon, kXoff, static_cast<std::uint8_t>(kXon | 0x80), static_cast<std::uint8_t>(kXoff | 0x80)}) {
    stops[byte] = true;
  }
  return stops;
}
constexpr std::array<bool, 256> kRunStops = MakeRunStops();

// Whether any of the eight bytes of `word` is a run stop, without looking
// at them one by one: a byte is ZDLE when it XORs to 0 with ZDLE, and XON
// or XOFF (either high bit) when, bits 7 and 1 cleared, it XORs to 0 with
// XON; the classic test finds a zero byte in a word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr bool HasZeroByte(std::uint64_t v) {
  return ((v - kEveryByte) & ~v & (0x80 * kEveryByte)) != 0;
}
constexpr bool HasRunStop(std::uint64_t word) {
  return HasZeroByte(word ^ (kZdle * kEveryByte)) || HasZeroByte((word & (0x7D * kEveryByte)) ^ (kXon * kEveryByte));
}

// Copies the plain bytes of `run` from `at` on to `out` (at most `room`),
// eight at a time while a word holds no stop: the count copied.
std::size_t CopyPlain(std::span<const std::uint8_t> run, std::size_t at, std::uint8_t* out, std::size_t room) {
  const std::uint8_t* from = run.data() + at;
  const std::size_t limit = std::min(run.size() - at, room);
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t word = 0;
    std::memcpy(&word, from + n, 8);
    if (HasRunStop(word)) break;
    std::memcpy(out + n, &word, 8);
    n += 8;
  }
  while (n < limit && !kRunStops[from[n]]) {
    out[n] = from[n];
    ++n;
  }
  return n;
}

// What ZDLE followed by `next` (not CAN) stands for, as ReadByte decodes it.
constexpr int Unescaped(std::uint8_t next) {
  switch (next) {
    case kZcrce:
    case kZcrcg:
    case kZcrcq:
    case kZcrcw:
      return next | kFrameEndFlag;
    case kZrub0:
      return 0x7F;
    case kZrub1:
      return 0xFF;
    default:
      return next ^ kEscapeXor;
  }
}

}  // namespace

int ZmodemTransfer::ReadDataSubpacket() {
  status_->blockLength = 0;
  std::uint8_t* const data = dataBuffer_.data();
  const std::size_t capacity = dataBuffer_.size();
  std::size_t length = 0;
  int c = 0;
  const auto overlong = [&] {
    status_->blockLength = static_cast<int>(length);
    return linkerr::kShortWrite;  // the data buffer is fixed: an overlong subpacket never grows it
  };
  // The data come in runs straight from the port's buffer: plain bytes are
  // copied as they stand, a raw XON or XOFF is dropped, and ZDLE with the
  // byte after it is decoded in place. Only what a run cannot settle - an
  // empty buffer (a wait), a ZDLE at its end, a CAN after ZDLE (a cancel,
  // perhaps) - goes through ReadByte, one byte at a time.
  for (;;) {
    const std::span<const std::uint8_t> run = channel_.Buffered();
    std::size_t i = 0;
    bool byByte = run.empty();
    c = -1;
    while (i < run.size()) {
      const std::size_t copied = CopyPlain(run, i, data + length, capacity - length);
      length += copied;
      i += copied;
      if (i == run.size()) break;
      const std::uint8_t byte = run[i];
      if (!kRunStops[byte]) {
        channel_.Consume(i + 1);  // a plain byte beyond the buffer
        return overlong();
      }
      if (byte != kZdle) {
        ++i;  // flow control put on the line by the line
        continue;
      }
      if (i + 1 == run.size() || run[i + 1] == kCan) {
        byByte = true;
        break;
      }
      const int value = Unescaped(run[i + 1]);
      i += 2;
      canCount_ = 0;
      if (value >= kFrameEndFlag) {
        c = value;
        break;
      }
      if (length >= capacity) {
        channel_.Consume(i);
        return overlong();
      }
      data[length++] = static_cast<std::uint8_t>(value);
    }
    channel_.Consume(i);
    if (c >= kFrameEndFlag) break;
    if (!byByte) continue;
    c = ReadByte();
    if (c < 0) {
      status_->blockLength = static_cast<int>(length);
      return c;
    }
    if (c >= kFrameEndFlag) break;
    if (length >= capacity) return overlong();
    data[length++] = static_cast<std::uint8_t>(c);
  }
  status_->blockLength = static_cast<int>(length);
  if (!IsEndCode(c)) return xfer::kMalformed;
  const auto end = static_cast<std::uint8_t>(c & 0xFF);
  if (headerFormat_ == kZbin32) {
    const int check = ReadCrc32(static_cast<int>(length), end);
    if (check < 0) return check;
    return end;
  }
  const std::span<const std::uint8_t> received(data, length);
  const std::uint8_t endCode[1] = {end};
  const auto expected = crc16_.Update(endCode, crc16_.Update(received, 0));
  int check = 0;
  for (int i = 0; i < 2; ++i) {
    const int byte = ReadByte();
    if (byte < 0) return byte;
    if (byte >= kFrameEndFlag) return xfer::kMalformed;
    check = (check << 8) | byte;
  }
  if (static_cast<std::uint32_t>(check) != expected) return xfer::kMalformed;
  return end;
}

}  // namespace kestrova
