#pragma once

#include <cstdint>
#include <vector>

#include "quarn-sim/FaultSchedule.h"
#include "quarn-sim/QuarnImage.h"
#include "quarn-sim/Request.h"

namespace kestrova::quarnsim {

struct RequestCounts {
  std::uint64_t header = 0;
  std::uint64_t index = 0;
  std::uint64_t data = 0;
  std::uint64_t end = 0;
  std::uint64_t ignored = 0;  // blocks asked for between an end and the next header
  std::uint64_t replies = 0;
  std::uint64_t Total() const { return header + index + data + end; }
};

// The equipment's side of the protocol: each request to what goes back on
// the line. It answers every request but the end with a reply (with the
// faults of the schedule), holds no other state than whether a transfer
// has ended, and never refuses a block number: blocks past the last are
// zeros, so a receiver that asks for one more block gets it.
class Responder {
 public:
  struct Answer {
    std::vector<Piece> pieces;  // empty: nothing goes back
    bool ended = false;         // this was the end request
  };

  // serveAgain: after an end request, wait for the next header request and
  // serve the same memory again; block requests before it go unanswered,
  // as they belong to no transfer.
  Responder(const QuarnImage& image, FaultSchedule& faults, bool serveAgain);

  Answer Take(const Request& request);
  const RequestCounts& Counts() const { return counts_; }

 private:
  const QuarnImage& image_;
  FaultSchedule& faults_;
  bool serveAgain_;
  bool betweenTransfers_ = false;
  RequestCounts counts_;
};

}  // namespace kestrova::quarnsim
