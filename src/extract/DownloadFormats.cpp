#include "extract/DownloadFormats.h"

#include <algorithm>
#include <cstring>

#include "platform/TextEncoding.h"
#include "report/ByteView.h"

namespace kestrova {
namespace {

constexpr std::uint32_t kIndexMarker = 1;
constexpr std::uint32_t kIndexTerminator = 0xFFFFFFFF;
constexpr std::size_t kTextFieldMax = 21;
constexpr std::size_t kFolderNameMax = 200;

void Refuse(Prompts& prompts, const std::string& text) {
  prompts.Message(text, kExtractionCaption, PromptIcon::Stop);
}

std::string Quoted(const std::string& path) {
  return "'" + Utf8ToCp1252(path) + "'.";
}

// A text field of the equipment: up to and including its NUL, at most 21
// characters; the end of the data ends it too.
std::string ReadTextField(std::span<const std::uint8_t> bytes, std::size_t& at) {
  std::string text;
  while (at < bytes.size()) {
    const auto byte = bytes[at++];
    if (byte == 0) break;
    text += static_cast<char>(byte);
    if (text.size() == kTextFieldMax) break;
  }
  return text;
}

}  // namespace

std::string WithLastFourReplaced(const std::string& path, const char* replacement) {
  if (path.size() < 4) return path;
  return path.substr(0, path.size() - 4) + replacement;
}

std::optional<QuilletIndex> ReadQuilletIndex(std::span<const std::uint8_t> bytes, const std::string& indexPath,
                                             Prompts& prompts) {
  const ByteView view(bytes);
  QuilletIndex index;
  for (std::size_t at = 0; index.offsets.size() < kMaxRecords; at += 4) {
    const auto entry = view.U32(at);
    if (!entry || *entry == kIndexTerminator) break;  // the end, a short fragment or the terminator
    index.offsets.push_back(*entry);
  }
  if (index.offsets.empty() || index.offsets.front() != kIndexMarker) {
    Refuse(prompts, "Incorrect data format in " + Quoted(indexPath));
    return std::nullopt;
  }
  index.offsets.front() = 0;  // the marker stands for the start of the data file
  return index;
}

std::optional<QuilletIndex> ReadQuilletIndexFile(ReadOnlyFile& file, const std::string& indexPath, Prompts& prompts) {
  std::vector<std::uint8_t> bytes;
  // No more than the entries that are taken (the terminator included) is read.
  if (file.ReadAt(0, (kMaxRecords + 1) * 4, bytes) != 0) bytes.clear();
  return ReadQuilletIndex(bytes, indexPath, prompts);
}

IdentificationBlock ReadQuilletVersion(const std::string& dataPath) {
  IdentificationBlock block{};
  std::vector<std::uint8_t> bytes;
  if (ReadOnlyFile::ReadStart(WithLastFourReplaced(dataPath, ".v~~"), block.size(), bytes) != 0) {
    static constexpr char kDefault[] = "QBX WN0000";
    std::memcpy(block.data(), kDefault, sizeof kDefault - 1);
    return block;
  }
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

std::optional<std::string> ReadQuilletFolderName(const std::string& dataPath) {
  std::vector<std::uint8_t> bytes;
  if (ReadOnlyFile::ReadStart(WithLastFourReplaced(dataPath, ".rtx"), kFolderNameMax, bytes) != 0) {
    return std::nullopt;
  }
  std::string line;
  for (const auto byte : bytes) {
    if (byte == '\r' || byte == '\n' || byte == 0) break;
    line += static_cast<char>(byte);
  }
  return line;
}

void ReplaceHeaderGlyphs(std::span<std::uint8_t> header) {
  // Searched from offset 12 up to the first NUL: the first 0xF4 becomes the
  // trade mark sign and a blank, then the first 0xFE a blank and ©.
  constexpr std::size_t kTextStart = 12;
  const auto start = header.begin() + static_cast<std::ptrdiff_t>(std::min(kTextStart, header.size()));
  const auto replace = [&](std::uint8_t glyph, std::uint8_t first, std::uint8_t second) {
    // The end is found afresh: the first replacement may have overwritten it.
    const auto end = std::find(start, header.end(), std::uint8_t{0});
    const auto at = std::find(start, end, glyph);
    if (at == end) return;
    *at = first;
    if (at + 1 != header.end()) *(at + 1) = second;
  };
  replace(0xF4, 0x99, 0x20);
  replace(0xFE, 0x20, 0xA9);
}

std::optional<QuarnHeader> ReadQuarnHeader(ReadOnlyFile& file, const std::string& dataPath, Prompts& prompts) {
  std::vector<std::uint8_t> header;
  if (file.ReadAt(0, kQuarnHeaderSize, header) != 0 || header.size() < kQuarnHeaderSize) {
    Refuse(prompts, "Could not read data status in " + Quoted(dataPath));
    return std::nullopt;
  }
  const ByteView view(header);
  const std::uint32_t n = *view.U16(52);
  const std::uint32_t tableSize = *view.U16(54);
  const std::uint32_t dataSize = *view.U32(56);
  const std::string identifier(header.begin(), header.begin() + 6);
  const bool equalSizes = identifier == "Zvk KE";

  if (!equalSizes && (tableSize != 4 * n + 4 || n > kMaxRecords)) {
    Refuse(prompts, "Invalid index table size in " + Quoted(dataPath));
    return std::nullopt;
  }
  QuarnHeader result;
  if (identifier == "QBX KE") {
    result.jobLabel = "Velkor job ";
  } else if (identifier == "Zvk KE") {
    result.jobLabel = "Velkor (Praxon) job ";
  } else if (identifier == "QBX YF") {
    result.jobLabel = "Osmerin job ";
  } else {
    Refuse(prompts, "Invalid data identifier in " + Quoted(dataPath));
    return std::nullopt;
  }
  ReplaceHeaderGlyphs(std::span<std::uint8_t>(header).first(kIdentificationBlockSize));
  std::copy_n(header.begin(), kIdentificationBlockSize, result.identification.begin());

  const std::uint64_t dataStart = kQuarnHeaderSize + tableSize;
  if (equalSizes) {
    // All records have one size. It is the whole data size over the count:
    // the low 16 bits alone would cut the records wrongly once a download
    // holds more than 64 KiB. No records means no division at all.
    result.recordCount = n;
    const std::uint64_t size = n == 0 ? 0 : dataSize / n;
    for (std::uint64_t k = 0; k <= n; ++k) result.boundaries.push_back(dataStart + k * size);
    return result;
  }
  std::vector<std::uint8_t> table;
  if (file.ReadAt(kQuarnHeaderSize, tableSize, table) != 0 || table.size() < tableSize) {
    Refuse(prompts, "Could not read index table in " + Quoted(dataPath));
    return std::nullopt;
  }
  const ByteView positions(table);
  const std::uint32_t first = *positions.U32(0);
  result.recordCount = n;
  for (std::uint32_t k = 0; k <= n; ++k) {
    // Positions in the equipment's memory; only their distance from the
    // first matters. One that lies before the first is kept as it is
    // (below the data start) and refused when its record is cut.
    const std::int64_t distance = static_cast<std::int64_t>(*positions.U32(4 * k)) - first;
    result.boundaries.push_back(
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(dataStart) + distance)));
  }
  return result;
}

DownloadRecordHead ReadRecordHead(std::span<const std::uint8_t> record, DownloadKind kind) {
  const ByteView view(record);
  DownloadRecordHead head;
  head.month = view.U8(0).value_or(0);
  head.day = view.U8(1).value_or(0);
  head.year = view.U8(2).value_or(0);
  head.hour = view.U8(3).value_or(0);
  head.minute = view.U8(4).value_or(0);
  head.second = view.U8(5).value_or(0);
  head.jointNumber = view.S16(6).value_or(0);
  std::size_t at = 8;
  head.jobNumber = ReadTextField(record, at);
  if (kind == DownloadKind::Quarn) {
    at = 29;
    head.employee = ReadTextField(record, at);
    return head;
  }
  head.employee = ReadTextField(record, at);
  // Walk the packed fields up to the date-order byte: six texts, three
  // 16-bit values, two single bytes, one text, one single byte.
  for (int i = 0; i < 6; ++i) ReadTextField(record, at);
  at += 3 * 2 + 2;
  ReadTextField(record, at);
  at += 1;
  if (view.U8(at).value_or(0) == 'D') std::swap(head.month, head.day);
  return head;
}

}  // namespace kestrova
