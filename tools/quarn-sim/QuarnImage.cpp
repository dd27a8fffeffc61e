#include "quarn-sim/QuarnImage.h"

#include <algorithm>

#include "report/ByteView.h"

namespace kestrova::quarnsim {

QuarnImage::QuarnImage(std::vector<std::uint8_t> file) : file_(std::move(file)) {
  // The sizes come from the header as it is served: a file cut inside a
  // size field has that field's bytes as far as they go, zeros after them.
  const Payload header = HeaderPayload();
  const ByteView view(header);
  indexSize_ = view.U16(kIndexSizeOffset).value_or(0);
  dataSize_ = view.U32(kDataSizeOffset).value_or(0);
}

std::uint64_t QuarnImage::MissingBytes() const {
  const std::uint64_t whole = kHeaderSize + std::uint64_t{indexSize_} + dataSize_;
  return whole > file_.size() ? whole - file_.size() : 0;
}

Payload QuarnImage::Slice(std::uint64_t sectionStart, std::uint64_t sectionSize, std::uint64_t from) const {
  Payload payload{};
  if (from >= sectionSize) return payload;
  const std::uint64_t count = std::min<std::uint64_t>(kPayloadSize, sectionSize - from);
  const std::uint64_t begin = sectionStart + from;
  if (begin >= file_.size()) return payload;
  const std::uint64_t available = std::min<std::uint64_t>(count, file_.size() - begin);
  std::copy_n(file_.begin() + static_cast<std::ptrdiff_t>(begin), available, payload.begin());
  return payload;
}

Payload QuarnImage::HeaderPayload() const {
  return Slice(0, kHeaderSize, 0);
}

Payload QuarnImage::IndexBlock(std::uint16_t block) const {
  return Slice(kHeaderSize, indexSize_, std::uint64_t{block} * kPayloadSize);
}

Payload QuarnImage::DataBlock(std::uint16_t block) const {
  return Slice(kHeaderSize + std::uint64_t{indexSize_}, dataSize_, std::uint64_t{block} * kPayloadSize);
}

}  // namespace kestrova::quarnsim
