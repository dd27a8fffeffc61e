#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "extract/ReadOnlyFile.h"
#include "platform/Prompts.h"

namespace kestrova {

// The files a download leaves: the data logger's set (a data file, its
// index, optionally a version file and a folder-name file) and the
// request protocol's single data file. Every reader distrusts every size
// and offset it finds; a refusal is shown through Prompts with the caption
// "Report Extraction" and answered as nothing.

inline constexpr const char* kExtractionCaption = "Report Extraction";
inline constexpr std::size_t kIdentificationBlockSize = 52;
inline constexpr std::size_t kReportHeadSize = 100;  // identification block and zero bytes
inline constexpr std::size_t kMaxRecords = 1000;

using IdentificationBlock = std::array<std::uint8_t, kIdentificationBlockSize>;

// Data-logger index: record start offsets (the first is 0) and their count.
struct QuilletIndex {
  std::vector<std::uint32_t> offsets;
};
// Reads the entries of an index file; refuses a first entry other than 1.
std::optional<QuilletIndex> ReadQuilletIndex(std::span<const std::uint8_t> bytes, const std::string& indexPath,
                                             Prompts& prompts);
std::optional<QuilletIndex> ReadQuilletIndexFile(ReadOnlyFile& file, const std::string& indexPath, Prompts& prompts);

// The identification block from the version file beside the data file
// ("Report.dat" -> "Report.v~~"); "QBX WN0000" and zeros without one.
IdentificationBlock ReadQuilletVersion(const std::string& dataPath);

// The first line of the folder-name file beside an ".rda" data file (up to
// 200 characters, ended by CR, LF, NUL or the end); nothing when the file
// cannot be opened.
std::optional<std::string> ReadQuilletFolderName(const std::string& dataPath);

// The request protocol's data file: header, job label and boundaries.
struct QuarnHeader {
  IdentificationBlock identification{};
  std::string jobLabel;
  std::uint32_t recordCount = 0;
  // recordCount + 1 file offsets; record k spans [boundaries[k], boundaries[k + 1]).
  std::vector<std::uint64_t> boundaries;
};
inline constexpr std::size_t kQuarnHeaderSize = 80;
std::optional<QuarnHeader> ReadQuarnHeader(ReadOnlyFile& file, const std::string& dataPath, Prompts& prompts);

// The equipment's two glyphs in the header's text become Windows-1252 ones:
// the first 0xF4 and the byte after it become "™ ", the first 0xFE and the
// byte after it " ©".
void ReplaceHeaderGlyphs(std::span<std::uint8_t> header);

// The fields of a record that date and name its report file.
enum class DownloadKind { Quillet = 1, Quarn = 2 };
struct DownloadRecordHead {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  int jointNumber = 0;
  std::string jobNumber;
  std::string employee;
};
DownloadRecordHead ReadRecordHead(std::span<const std::uint8_t> record, DownloadKind kind);

// The extension-safe replacement of a path's last four characters
// ("Report.dat" -> "Report.inx"); the path unchanged when it is shorter.
std::string WithLastFourReplaced(const std::string& path, const char* replacement);

}  // namespace kestrova
