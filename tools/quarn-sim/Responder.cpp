#include "quarn-sim/Responder.h"

namespace kestrova::quarnsim {

Responder::Responder(const QuarnImage& image, FaultSchedule& faults, bool serveAgain)
    : image_(image), faults_(faults), serveAgain_(serveAgain) {}

Responder::Answer Responder::Take(const Request& request) {
  Payload payload{};
  switch (request.kind) {
    case RequestKind::End:
      ++counts_.end;
      betweenTransfers_ = serveAgain_;
      return {{}, true};
    case RequestKind::Header:
      ++counts_.header;
      betweenTransfers_ = false;
      payload = image_.HeaderPayload();
      break;
    case RequestKind::IndexBlock:
      ++counts_.index;
      payload = image_.IndexBlock(request.block);
      break;
    case RequestKind::DataBlock:
      ++counts_.data;
      payload = image_.DataBlock(request.block);
      break;
  }
  if (betweenTransfers_) {
    ++counts_.ignored;
    return {};
  }
  if (faults_.SilenceNext()) return {};
  ++counts_.replies;
  return {faults_.Shape(BuildReply(request, payload)), false};
}

}  // namespace kestrova::quarnsim
