#pragma once

// A ZMODEM sender's bytes for tests that play the sending end by script,
// made with the program's own (separately tested) framing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "comlink/LinkChannel.h"
#include "support/ScriptedLine.h"
#include "support/VirtualClock.h"
#include "zmodem/ZmodemConstants.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova::test {

class ScriptedZmodemSender {
 public:
  ScriptedZmodemSender() { z_.remoteFlags_ = zm::kCanFc32; }
  Bytes Hex(int type) {
    z_.SendHexHeader(type, {});
    return Take();
  }
  // A ZFILE offer of `name` with its size and a file time of 0.
  Bytes Offer(const std::string& name, std::size_t size) {
    Bytes offer(name.begin(), name.end());
    offer.push_back(0);
    const std::string info = std::to_string(size) + " 0";
    offer.insert(offer.end(), info.begin(), info.end());
    z_.SendBinaryHeader(zm::kZfile, {});
    Bytes out = Take();
    const Bytes sub = Sub(offer, zm::kZcrcw);
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
  }
  // The whole file in one frame, then ZEOF (files under 256 bytes).
  Bytes Data(const Bytes& file) {
    z_.SendBinaryHeader(zm::kZdata, {});
    Bytes out = Take();
    const Bytes sub = Sub(file, zm::kZcrce);
    out.insert(out.end(), sub.begin(), sub.end());
    z_.SendBinaryHeader(zm::kZeof, {static_cast<std::uint8_t>(file.size()), 0, 0, 0});
    const Bytes eof = Take();
    out.insert(out.end(), eof.begin(), eof.end());
    return out;
  }

 private:
  class Open final : public ZmodemTransfer {
   public:
    using ZmodemTransfer::dataBuffer_;
    using ZmodemTransfer::remoteFlags_;
    using ZmodemTransfer::ZmodemTransfer;
  };
  Bytes Sub(const Bytes& data, std::uint8_t end) {
    std::copy(data.begin(), data.end(), z_.dataBuffer_.begin());
    z_.SendDataSubpacket(static_cast<int>(data.size()), end);
    return Take();
  }
  Bytes Take() {
    Bytes out = line_.sent;
    line_.sent.clear();
    line_.writes.clear();
    return out;
  }
  VirtualClock clock_;
  ScriptedLine line_{clock_};
  LinkChannel channel_{line_, clock_};
  Open z_{channel_, nullptr};
};

}  // namespace kestrova::test
