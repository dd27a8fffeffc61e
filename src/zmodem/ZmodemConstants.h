#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the published ZMODEM protocol that this program uses:
// special bytes, header encodings, frame types, subpacket end codes and
// the capability flags of ZRINIT. The values were checked against the
// bytes real peers put on the wire.
namespace kestrova::zm {

// Special bytes.
inline constexpr std::uint8_t kZpad = 0x2A;           // '*', starts every header
inline constexpr std::uint8_t kZdle = 0x18;           // the data-link escape; the same byte as CAN
inline constexpr std::uint8_t kZdlee = kZdle ^ 0x40;  // an escaped ZDLE on the wire
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kEscapeXor = 0x40;  // an escaped byte goes as ZDLE, byte ^ 0x40

// Header encodings: the byte after ZPAD(s) ZDLE.
inline constexpr std::uint8_t kZbin = 'A';    // binary, CRC-16
inline constexpr std::uint8_t kZhex = 'B';    // hex, CRC-16
inline constexpr std::uint8_t kZbin32 = 'C';  // binary, CRC-32

// Frame types (the header's type byte).
inline constexpr int kZrqinit = 0;
inline constexpr int kZrinit = 1;
inline constexpr int kZsinit = 2;
inline constexpr int kZack = 3;
inline constexpr int kZfile = 4;
inline constexpr int kZskip = 5;
inline constexpr int kZnak = 6;
inline constexpr int kZabort = 7;
inline constexpr int kZfin = 8;
inline constexpr int kZrpos = 9;
inline constexpr int kZdata = 10;
inline constexpr int kZeof = 11;
inline constexpr int kZferr = 12;
inline constexpr int kZcrc = 13;
inline constexpr int kZchallenge = 14;
inline constexpr int kZcompl = 15;
inline constexpr int kZcan = 16;
inline constexpr int kZfreecnt = 17;
inline constexpr int kZcommand = 18;
inline constexpr int kZstderr = 19;

// Subpacket end codes, sent unescaped after ZDLE, and the two rubout
// escapes.
inline constexpr std::uint8_t kZcrce = 'h';  // frame ends, header follows, no reply
inline constexpr std::uint8_t kZcrcg = 'i';  // frame goes on non-stop
inline constexpr std::uint8_t kZcrcq = 'j';  // frame goes on, receiver answers ZACK
inline constexpr std::uint8_t kZcrcw = 'k';  // frame ends, receiver answers ZACK
inline constexpr std::uint8_t kZrub0 = 'l';  // ZDLE 'l' is 0x7F
inline constexpr std::uint8_t kZrub1 = 'm';  // ZDLE 'm' is 0xFF
// ReadByte hands an end code back as the code plus this, so that it can
// never be mistaken for a data byte.
inline constexpr int kFrameEndFlag = 0x100;

// ZRINIT capability flags (ZF0).
inline constexpr int kCanFdx = 0x01;
inline constexpr int kCanOvio = 0x02;
inline constexpr int kCanBrk = 0x04;
inline constexpr int kCanCry = 0x08;
inline constexpr int kCanLzw = 0x10;
inline constexpr int kCanFc32 = 0x20;
inline constexpr int kEscCtl = 0x40;
inline constexpr int kEsc8 = 0x80;

// ZFILE conversion option (ZF0) asking the receiver to resume.
inline constexpr int kZcresum = 3;

// Positions of the flag bytes in the header data: flags are indexed the
// other way round from the position bytes, so ZF0 is the fourth byte.
inline constexpr std::size_t kZp0 = 0, kZp1 = 1, kZp2 = 2, kZp3 = 3;
inline constexpr std::size_t kZf0 = 3, kZf1 = 2, kZf2 = 1, kZf3 = 0;

// Sizes and limits.
inline constexpr std::size_t kMaxSubpacket = 1024;
// The shortest a sender makes its subpackets on a bad line: shorter ones
// would spend more on headers and checks than they carry.
inline constexpr std::size_t kMinSubpacket = 32;
// 1024 data bytes all escaped, ZDLE and end code, four escaped check bytes
// and an XON.
inline constexpr std::size_t kOutputBufferSize = 2060;
inline constexpr int kGarbageLimit = 2048;
inline constexpr int kCanLimit = 5;  // five CANs in a row cancel the session

// What the un-inverted CRC-32 register holds after folding a block and its
// four (inverted, least significant first) check bytes.
inline constexpr std::uint32_t kCrc32Residue = 0xDEBB20E3;

}  // namespace kestrova::zm
