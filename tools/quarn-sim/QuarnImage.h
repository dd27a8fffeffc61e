#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quarn-sim/Reply.h"

namespace kestrova::quarnsim {

// The equipment's memory as the protocol hands it out, from a "data.qn"
// file: the 80-byte data status header, T index bytes and D data bytes,
// T (u16) and D (u32) taken from header offsets 54 and 56. A file shorter
// than that is served as if zero bytes followed it; bytes past 80 + T + D
// are never served.
//
// Blocks are 200-byte slices of a section: block b holds the section's
// bytes b x 200 to b x 200 + 199, zero past the section's end, so a block
// number beyond the last still answers a block, of zeros.
class QuarnImage {
 public:
  static constexpr std::size_t kHeaderSize = 80;
  static constexpr std::size_t kIndexSizeOffset = 54;
  static constexpr std::size_t kDataSizeOffset = 56;

  explicit QuarnImage(std::vector<std::uint8_t> file);

  std::uint16_t IndexSize() const { return indexSize_; }  // T
  std::uint32_t DataSize() const { return dataSize_; }    // D
  // How many bytes of the 80 + T + D the file lacks (served as zeros).
  std::uint64_t MissingBytes() const;
  // The longest file that can ever be served: the header, the largest
  // index table and as many data blocks as a 16-bit block number reaches.
  static constexpr std::size_t kLongestServed = kHeaderSize + 0xFFFF + (0xFFFFu + 1) * kPayloadSize;

  // The header's 80 bytes, then zeros.
  Payload HeaderPayload() const;
  Payload IndexBlock(std::uint16_t block) const;
  Payload DataBlock(std::uint16_t block) const;

 private:
  Payload Slice(std::uint64_t sectionStart, std::uint64_t sectionSize, std::uint64_t from) const;

  std::vector<std::uint8_t> file_;
  std::uint16_t indexSize_ = 0;
  std::uint32_t dataSize_ = 0;
};

}  // namespace kestrova::quarnsim
