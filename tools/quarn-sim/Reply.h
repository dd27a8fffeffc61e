#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quarn-sim/Request.h"

namespace kestrova::quarnsim {

// A reply: 209 bytes, whatever the request.
//
//   offset  size  content
//        0     3  "QRN", the marker of this equipment's replies
//        3     1  the request answered: 'H' header, 'I' index, 'D' data
//        4     2  the block number, unsigned 16-bit little-endian (0 for
//                 the header)
//        6   200  the payload
//      206     1  0x03, the end of the block
//      207     2  unsigned 16-bit little-endian sum of bytes 0 to 206
//
// The receiver interprets only the payload and the sum; bytes 0 to 5 and
// 206 are there so that a trace of the line shows which reply is which.
inline constexpr std::size_t kReplySize = 209;
inline constexpr std::size_t kPayloadOffset = 6;
inline constexpr std::size_t kPayloadSize = 200;
inline constexpr std::size_t kEndOffset = 206;
inline constexpr std::size_t kChecksumOffset = 207;
inline constexpr std::uint8_t kEndOfBlock = 0x03;

using Reply = std::array<std::uint8_t, kReplySize>;
using Payload = std::array<std::uint8_t, kPayloadSize>;

// The sum of bytes 0 to 206, each an unsigned byte, kept to 16 bits. (At
// most 207 x 255 = 52,785, so it never wraps.)
std::uint16_t ReplySum(std::span<const std::uint8_t, kReplySize> reply);

// The reply to an index, data or header request, its checksum right.
Reply BuildReply(const Request& request, const Payload& payload);

}  // namespace kestrova::quarnsim
