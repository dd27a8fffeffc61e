#include "quarn-sim/Reply.h"

#include <algorithm>
#include <numeric>

namespace kestrova::quarnsim {
namespace {

std::uint8_t KindLetter(RequestKind kind) {
  switch (kind) {
    case RequestKind::IndexBlock:
      return 'I';
    case RequestKind::DataBlock:
      return 'D';
    default:
      return 'H';
  }
}

}  // namespace

std::uint16_t ReplySum(std::span<const std::uint8_t, kReplySize> reply) {
  const auto summed = reply.first<kChecksumOffset>();
  return static_cast<std::uint16_t>(std::accumulate(summed.begin(), summed.end(), 0u));
}

Reply BuildReply(const Request& request, const Payload& payload) {
  Reply reply{};
  reply[0] = 'Q';
  reply[1] = 'R';
  reply[2] = 'N';
  reply[3] = KindLetter(request.kind);
  const std::uint16_t block = request.kind == RequestKind::Header ? 0 : request.block;
  reply[4] = static_cast<std::uint8_t>(block & 0xFF);
  reply[5] = static_cast<std::uint8_t>(block >> 8);
  std::copy(payload.begin(), payload.end(), reply.begin() + kPayloadOffset);
  reply[kEndOffset] = kEndOfBlock;
  const std::uint16_t sum = ReplySum(reply);
  reply[kChecksumOffset] = static_cast<std::uint8_t>(sum & 0xFF);
  reply[kChecksumOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
  return reply;
}

}  // namespace kestrova::quarnsim
