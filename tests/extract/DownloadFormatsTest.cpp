// The readers of downloaded files: the data logger's index, version and
// folder-name files, the request protocol's data status header with its
// index table, the glyph replacement and the record head.
//
// Every expected offset, boundary and text below is worked out by hand from
// the file layouts; none is taken from a run of the readers.
#include "extract/DownloadFormats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "extract/ReadOnlyFile.h"
#include "report/RecordBuilder.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Offsets = std::vector<std::uint32_t>;
using Boundaries = std::vector<std::uint64_t>;

constexpr std::uint32_t kEnd = 0xFFFFFFFF;

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

void PutU16(Bytes& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void AppendU32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, value);
}
Bytes U32s(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (const auto v : values) AppendU32(out, v);
  return out;
}

// An 80-byte data status header written field by field: the identifier at
// 0, "0000" at 6, the equipment text from 11, N at 52, T at 54, D at 56.
Bytes Header(const std::string& identifier, std::uint32_t n, std::uint32_t tableSize, std::uint32_t dataSize,
             const std::string& equipment = "Velkor FusionLog 2.14") {
  Bytes h(80, 0);
  std::copy(identifier.begin(), identifier.end(), h.begin());
  for (std::size_t i = 6; i < 10; ++i) h[i] = '0';
  std::copy(equipment.begin(), equipment.end(), h.begin() + 11);
  PutU16(h, 52, n);
  PutU16(h, 54, tableSize);
  PutU32(h, 56, dataSize);
  // Bytes 60 to 79 are not the extraction's business; fill them so that a
  // reader that looks there shows it.
  for (std::size_t i = 60; i < 80; ++i) h[i] = 0xEE;
  return h;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const char* const kCaption = "Report Extraction";

// --- Data-logger index ----------------------------------------------------------

TEST(DownloadFormatsQuilletIndex, EntriesUpToTheTerminatorAreTheRecordStarts) {
  Bytes fragment = U32s({1, 120});
  fragment.insert(fragment.end(), {0x2C, 0x01, 0x00});  // 3 bytes: no entry
  const struct {
    const char* what;
    Bytes file;
    Offsets expected;
  } cases[] = {
      {"only the marker and the terminator", U32s({1, kEnd}), {0}},
      {"only the marker, no terminator", U32s({1}), {0}},
      {"three records", U32s({1, 120, 300, kEnd}), {0, 120, 300}},
      {"entries after the terminator", U32s({1, 120, kEnd, 300, 400}), {0, 120}},
      {"a short last fragment ends the list", fragment, {0, 120}},
      // The reader takes offsets as they stand; whether they describe
      // records is decided when a record is cut.
      {"offsets that go backwards", U32s({1, 300, 120, kEnd}), {0, 300, 120}},
  };
  for (const auto& c : cases) {
    test::RecordingPrompts prompts;
    const auto index = ReadQuilletIndex(c.file, "/downloads/Report.inx", prompts);
    ASSERT_TRUE(index.has_value()) << c.what;
    EXPECT_EQ(index->offsets, c.expected) << c.what;
    EXPECT_TRUE(prompts.shown.empty()) << c.what;
  }
}

TEST(DownloadFormatsQuilletIndex, AtMostAThousandEntriesAreTaken) {
  // 1200 entries without a terminator: 1, 10, 20, ... 11990. The 1000th
  // entry taken is 9990; the rest of the file is ignored.
  Bytes file = U32s({1});
  for (std::uint32_t i = 1; i < 1200; ++i) AppendU32(file, 10 * i);
  test::TempDir dir;
  const std::string path = dir.Write("Report.inx", file);

  test::RecordingPrompts prompts;
  const auto fromBytes = ReadQuilletIndex(file, path, prompts);
  ReadOnlyFile opened;
  ASSERT_EQ(opened.Open(path), 0);
  const auto fromFile = ReadQuilletIndexFile(opened, path, prompts);
  for (const auto* index : {&fromBytes, &fromFile}) {
    ASSERT_TRUE(index->has_value());
    ASSERT_EQ((*index)->offsets.size(), 1000u);
    EXPECT_EQ((*index)->offsets.front(), 0u);
    EXPECT_EQ((*index)->offsets[1], 10u);
    EXPECT_EQ((*index)->offsets.back(), 9990u);
  }

  // Exactly 1000 entries and the terminator: all 1000 are records.
  Bytes exact = U32s({1});
  for (std::uint32_t i = 1; i < 1000; ++i) AppendU32(exact, 10 * i);
  AppendU32(exact, kEnd);
  const auto full = ReadQuilletIndex(exact, path, prompts);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->offsets.size(), 1000u);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST(DownloadFormatsQuilletIndex, AFirstEntryOtherThanOneIsRefused) {
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"first entry 0", U32s({0, 120, kEnd})},
      {"first entry 2", U32s({2, kEnd})},
      {"only the terminator", U32s({kEnd})},
      {"an empty file", Bytes{}},
      {"a fragment shorter than one entry", Bytes{1, 0, 0}},
  };
  for (const auto& c : cases) {
    test::RecordingPrompts prompts;
    EXPECT_FALSE(ReadQuilletIndex(c.file, "/downloads/Report.inx", prompts).has_value()) << c.what;
    ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
    EXPECT_EQ(prompts.shown[0].text, "Incorrect data format in '/downloads/Report.inx'.") << c.what;
    EXPECT_EQ(prompts.shown[0].caption, kCaption);
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
  }
}

// --- Data-logger version and folder-name files ------------------------------------

class DownloadFormatsQuilletSideFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(DownloadFormatsQuilletSideFiles, VersionFileGivesTheFirst52BytesOrTheDefault) {
  const std::string text52 = std::string("QBX WN0000") + std::string(1, '\0') + "Quillet Logger 4.02";
  Bytes version(52, 0);
  std::copy(text52.begin(), text52.end(), version.begin());
  Bytes longer = version;
  longer.insert(longer.end(), 20, 0xEE);  // beyond the block: never taken

  dir.Write("Report.v~~", longer);
  IdentificationBlock fromLong = ReadQuilletVersion(dir.File("Report.dat"));
  EXPECT_EQ(Bytes(fromLong.begin(), fromLong.end()), version);

  // A short file supplies what it has; the rest of the block is zero.
  dir.Write("Short.v~~", ToBytes("QBX WN12"));
  IdentificationBlock fromShort = ReadQuilletVersion(dir.File("Short.dat"));
  Bytes expectedShort(52, 0);
  const std::string shortText = "QBX WN12";
  std::copy(shortText.begin(), shortText.end(), expectedShort.begin());
  EXPECT_EQ(Bytes(fromShort.begin(), fromShort.end()), expectedShort);

  // The ".rda" naming has its version file beside it the same way.
  dir.Write("Site3.v~~", version);
  IdentificationBlock fromRda = ReadQuilletVersion(dir.File("Site3.rda"));
  EXPECT_EQ(Bytes(fromRda.begin(), fromRda.end()), version);

  // Without a version file: "QBX WN0000" and zero bytes.
  IdentificationBlock fallback = ReadQuilletVersion(dir.File("Missing.dat"));
  Bytes expectedDefault(52, 0);
  const std::string def = "QBX WN0000";
  std::copy(def.begin(), def.end(), expectedDefault.begin());
  EXPECT_EQ(Bytes(fallback.begin(), fallback.end()), expectedDefault);
}

TEST_F(DownloadFormatsQuilletSideFiles, FolderNameIsTheFirstLineOfAtMost200Characters) {
  const std::string long250(250, 'x');
  const struct {
    const char* what;
    std::string content;
    std::string expected;
  } cases[] = {
      {"ended by CR LF", "Site 3: north\r\nsecond line", "Site 3: north"},
      {"ended by LF", "North yard\nsecond", "North yard"},
      {"ended by CR", "East\rsecond", "East"},
      {"ended by NUL", std::string("West\0rest", 9), "West"},
      {"ended by the end of the file", "South pit", "South pit"},
      {"an empty first line", "\r\nSite 4", ""},
      {"an empty file", "", ""},
      {"longer than 200 characters", long250, std::string(200, 'x')},
  };
  for (const auto& c : cases) {
    dir.Write("Site3.rtx", ToBytes(c.content));
    const auto name = ReadQuilletFolderName(dir.File("Site3.rda"));
    ASSERT_TRUE(name.has_value()) << c.what;
    EXPECT_EQ(*name, c.expected) << c.what;
  }
  EXPECT_FALSE(ReadQuilletFolderName(dir.File("Nowhere.rda")).has_value());
}

TEST(DownloadFormatsFileNames, LastFourCharactersAreReplaced) {
  EXPECT_EQ(WithLastFourReplaced("/d/Report.dat", ".inx"), "/d/Report.inx");
  EXPECT_EQ(WithLastFourReplaced("/d/REPORT.DAT", ".inx"), "/d/REPORT.inx");
  EXPECT_EQ(WithLastFourReplaced("Site3.rda", ".rtx"), "Site3.rtx");
  EXPECT_EQ(WithLastFourReplaced(".dat", ".v~~"), ".v~~");
  EXPECT_EQ(WithLastFourReplaced("dat", ".inx"), "dat");
}

// --- Glyph replacement -------------------------------------------------------------

TEST(DownloadFormatsGlyphs, FirstF4AndFirstFeFromOffset12UpToTheNulAreReplaced) {
  const struct {
    const char* what;
    std::size_t at;
    std::string text;
    std::string expected;  // the bytes from `at` after the replacement
  } cases[] = {
      {"both glyphs", 12,
       "a\xF4\xF5"
       "b\xFE\xFF"
       "c",
       "a\x99 b \xA9"
       "c"},
      {"only the first of each", 12, "\xF4x\xF4y\xFEz\xFE", "\x99 \xF4y \xA9\xFE"},
      {"the sign after the trade mark", 12, "\xF4\xF4\xFE\xFE", "\x99  \xA9"},
      {"0xFE before 0xF4", 12, "\xFE\xFFz\xF4\xF5", " \xA9z\x99 "},
      {"nothing after the first NUL", 12, std::string("ab\0\xF4\xF5\xFE\xFF", 7),
       std::string("ab\0\xF4\xF5\xFE\xFF", 7)},
      // Byte 11 lies before the search start.
      {"a glyph at offset 11", 11, "\xF4\xF5x", "\xF4\xF5x"},
  };
  for (const auto& c : cases) {
    Bytes header(52, 0);
    std::copy(c.text.begin(), c.text.end(), header.begin() + static_cast<std::ptrdiff_t>(c.at));
    ReplaceHeaderGlyphs(header);
    EXPECT_EQ(std::string(header.begin() + static_cast<std::ptrdiff_t>(c.at),
                          header.begin() + static_cast<std::ptrdiff_t>(c.at + c.text.size())),
              c.expected)
        << c.what;
  }
}

// --- Request protocol data file ----------------------------------------------------

class DownloadFormatsQuarnHeader : public ::testing::Test {
 protected:
  std::optional<QuarnHeader> Read(const Bytes& file) {
    path = dir.Write("data.qn", file);
    ReadOnlyFile opened;
    EXPECT_EQ(opened.Open(path), 0);
    return ReadQuarnHeader(opened, path, prompts);
  }

  test::TempDir dir;
  test::RecordingPrompts prompts;
  std::string path;
};

TEST_F(DownloadFormatsQuarnHeader, BoundariesFollowTheIndexTableOrTheEqualRecordSize) {
  const struct {
    const char* what;
    Bytes file;
    std::string jobLabel;
    std::uint32_t count;
    Boundaries boundaries;
  } cases[] = {
      // Positions in the equipment's memory; the data starts at 80 + 16.
      {"QBX KE, N = 3, T = 16",
       Concat(Header("QBX KE", 3, 16, 300), U32s({0x4000, 0x4064, 0x40C8, 0x412C})),
       "Velkor job ",
       3,
       {96, 196, 296, 396}},
      {"QBX YF, N = 1, T = 8", Concat(Header("QBX YF", 1, 8, 100), U32s({5, 105})), "Osmerin job ", 1, {88, 188}},
      {"QBX KE without records, N = 0, T = 4",
       Concat(Header("QBX KE", 0, 4, 0), U32s({0x4000})),
       "Velkor job ",
       0,
       {84}},
      {"Zvk KE, N = 4, T = 0, D = 1000",
       Header("Zvk KE", 4, 0, 1000),
       "Velkor (Praxon) job ",
       4,
       {80, 330, 580, 830, 1080}},
      // T is not checked against N for this family; the data still starts
      // after it.
      {"Zvk KE, N = 2, T = 8, D = 200", Header("Zvk KE", 2, 8, 200), "Velkor (Praxon) job ", 2, {88, 188, 288}},
      // An unsigned division: 100 / 3 = 33.
      {"Zvk KE, N = 3, D = 100", Header("Zvk KE", 3, 0, 100), "Velkor (Praxon) job ", 3, {80, 113, 146, 179}},
      // More than 64 KiB of data: the whole 32-bit D counts (70000 / 2),
      // not its low half (4464 / 2).
      {"Zvk KE, N = 2, D = 70000", Header("Zvk KE", 2, 0, 70000), "Velkor (Praxon) job ", 2, {80, 35080, 70080}},
      {"Zvk KE, N = 0", Header("Zvk KE", 0, 0, 1000), "Velkor (Praxon) job ", 0, {80}},
  };
  for (const auto& c : cases) {
    prompts.shown.clear();
    const auto header = Read(c.file);
    ASSERT_TRUE(header.has_value()) << c.what;
    EXPECT_EQ(header->jobLabel, c.jobLabel) << c.what;
    EXPECT_EQ(header->recordCount, c.count) << c.what;
    EXPECT_EQ(header->boundaries, c.boundaries) << c.what;
    EXPECT_TRUE(prompts.shown.empty()) << c.what;
  }
}

TEST_F(DownloadFormatsQuarnHeader, TheRecordLimitDoesNotApplyToEqualSizeFiles) {
  const auto header = Read(Header("Zvk KE", 1001, 0, 1001 * 4));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->recordCount, 1001u);
  ASSERT_EQ(header->boundaries.size(), 1002u);
  EXPECT_EQ(header->boundaries[1], 84u);
  EXPECT_EQ(header->boundaries.back(), 80u + 1001u * 4u);
}

TEST_F(DownloadFormatsQuarnHeader, IdentificationBlockIsTheHeadersFirst52BytesWithGlyphsReplaced) {
  const Bytes file = Concat(Header("QBX KE", 1, 8, 10, "Velkor \xF4\xF5 FusionLog \xFE\xFF 2026"), U32s({0, 10}));
  const auto header = Read(file);
  ASSERT_TRUE(header.has_value());
  Bytes expected(52, 0);
  const std::string head = std::string("QBX KE0000") + std::string(1, '\0') + "Velkor \x99  FusionLog  \xA9 2026";
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(Bytes(header->identification.begin(), header->identification.end()), expected);
}

TEST_F(DownloadFormatsQuarnHeader, RefusalsShowTheirMessage) {
  Bytes short79 = Header("QBX KE", 0, 4, 0);
  short79.resize(79);
  const struct {
    const char* what;
    Bytes file;
    std::string message;  // before the quoted path
  } cases[] = {
      {"79 bytes", short79, "Could not read data status in "},
      {"an empty file", Bytes{}, "Could not read data status in "},
      {"N = 3, T = 12", Concat(Header("QBX KE", 3, 12, 300), U32s({0, 100, 200})), "Invalid index table size in "},
      {"N = 1001, T = 4008", Concat(Header("QBX YF", 1001, 4008, 0), Bytes(4008, 0)), "Invalid index table size in "},
      // The size rule is checked before the identifier.
      {"an unknown identifier with a wrong table size", Concat(Header("ABC DE", 2, 4, 0), U32s({0})),
       "Invalid index table size in "},
      {"Zvk UZ with a consistent table", Concat(Header("Zvk UZ", 2, 12, 200), U32s({0, 100, 200})),
       "Invalid data identifier in "},
      {"the packed logger's identifier", Concat(Header("QBX WN", 0, 4, 0), U32s({0})), "Invalid data identifier in "},
      {"an identifier in other letter case", Concat(Header("qbx ke", 0, 4, 0), U32s({0})),
       "Invalid data identifier in "},
      {"a table cut short by the end of the file", Concat(Header("QBX KE", 3, 16, 300), Bytes(10, 0)),
       "Could not read index table in "},
  };
  for (const auto& c : cases) {
    prompts.shown.clear();
    EXPECT_FALSE(Read(c.file).has_value()) << c.what;
    ASSERT_EQ(prompts.shown.size(), 1u) << c.what;
    EXPECT_EQ(prompts.shown[0].text, c.message + "'" + path + "'.") << c.what;
    EXPECT_EQ(prompts.shown[0].caption, kCaption) << c.what;
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop) << c.what;
  }
}

// --- Record head -------------------------------------------------------------------

Bytes JointData(const Bytes& reportRecord) {
  return Bytes(reportRecord.begin() + 100, reportRecord.end());
}

TEST(DownloadFormatsRecordHead, FixedLayoutHasTheEmployeeAtOffset29) {
  FixedLoggerFields f;
  f.head.month = 11;
  f.head.day = 3;
  f.head.year = 25;
  f.head.hour = 16;
  f.head.minute = 5;
  f.head.second = 59;
  f.head.jointNumber = -2;
  f.head.jobNumber = "W-7731";
  f.head.employee = "E-1182";
  const DownloadRecordHead head = ReadRecordHead(JointData(RecordBuilder::FixedLogger(f)), DownloadKind::Quarn);
  EXPECT_EQ(head.month, 11);
  EXPECT_EQ(head.day, 3);
  EXPECT_EQ(head.year, 25);
  EXPECT_EQ(head.hour, 16);
  EXPECT_EQ(head.minute, 5);
  EXPECT_EQ(head.second, 59);
  EXPECT_EQ(head.jointNumber, -2);
  EXPECT_EQ(head.jobNumber, "W-7731");
  EXPECT_EQ(head.employee, "E-1182");
}

TEST(DownloadFormatsRecordHead, TextFieldsStopAfter21Characters) {
  // A fixed record whose job number fills bytes 8 to 28 without a NUL.
  Bytes record(60, 0);
  for (std::size_t i = 8; i < 29; ++i) record[i] = static_cast<std::uint8_t>('A' + (i - 8));
  const std::string employee = "E-9";
  std::copy(employee.begin(), employee.end(), record.begin() + 29);
  const DownloadRecordHead fixed = ReadRecordHead(record, DownloadKind::Quarn);
  EXPECT_EQ(fixed.jobNumber, "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(fixed.employee, "E-9");

  // A packed record with a 25-character job number: the field ends after
  // 21 characters and the next field begins with the 22nd character's byte,
  // so the walk still finds the date-order byte.
  PackedLoggerFields p;
  p.jobNumber = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // the builder keeps 21 bytes, no NUL
  p.employee = "E-2271";
  p.machineModel = "A machine model longer than 21";
  p.firstDateByte = 25;
  p.secondDateByte = 12;
  p.dateOrder = 'D';
  const DownloadRecordHead packed = ReadRecordHead(JointData(RecordBuilder::PackedLogger(p)), DownloadKind::Quillet);
  EXPECT_EQ(packed.jobNumber, "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(packed.employee, "E-2271");
  EXPECT_EQ(packed.month, 12);
  EXPECT_EQ(packed.day, 25);
}

TEST(DownloadFormatsRecordHead, PackedDateOrderByteDecidesWhichByteIsTheDay) {
  const struct {
    int first, second, order;
    int month, day;
    int temperatureLetter = 'F';
  } cases[] = {
      {25, 12, 'D', 12, 25},
      {12, 25, 'M', 12, 25},
      {6, 14, 0, 6, 14},
      {6, 14, 'd', 6, 14},  // only "D" itself
      // Single bytes of 0 before a text field: each is still one byte.
      {25, 12, 'D', 12, 25, 0},
  };
  for (const auto& c : cases) {
    PackedLoggerFields p;
    p.firstDateByte = c.first;
    p.secondDateByte = c.second;
    p.dateOrder = c.order;
    p.temperatureLetter = c.temperatureLetter;
    p.unused19 = 0;
    p.unused22 = 0;
    p.year = 25;
    p.hour = 7;
    p.minute = 8;
    p.second = 9;
    p.jointNumber = 12;
    p.jobNumber = "4711";
    p.employee = "305";
    const DownloadRecordHead head = ReadRecordHead(JointData(RecordBuilder::PackedLogger(p)), DownloadKind::Quillet);
    EXPECT_EQ(head.month, c.month) << "order " << c.order;
    EXPECT_EQ(head.day, c.day) << "order " << c.order;
    EXPECT_EQ(head.year, 25);
    EXPECT_EQ(head.hour, 7);
    EXPECT_EQ(head.minute, 8);
    EXPECT_EQ(head.second, 9);
    EXPECT_EQ(head.jointNumber, 12);
    EXPECT_EQ(head.jobNumber, "4711");
    EXPECT_EQ(head.employee, "305");
  }
}

TEST(DownloadFormatsRecordHead, RecordsCutShortEndTheirFieldsAtTheEnd) {
  // Date, joint number 0x0102 and "J-1" without its NUL: the field ends
  // with the data.
  const Bytes cut = {3, 4, 26, 10, 11, 12, 0x02, 0x01, 'J', '-', '1'};
  for (const auto kind : {DownloadKind::Quarn, DownloadKind::Quillet}) {
    const DownloadRecordHead head = ReadRecordHead(cut, kind);
    EXPECT_EQ(head.month, 3);
    EXPECT_EQ(head.day, 4);
    EXPECT_EQ(head.jointNumber, 0x0102);
    EXPECT_EQ(head.jobNumber, "J-1");
    EXPECT_EQ(head.employee, "");
  }
  const DownloadRecordHead empty = ReadRecordHead(Bytes{}, DownloadKind::Quillet);
  EXPECT_EQ(empty.jobNumber, "");
  EXPECT_EQ(empty.employee, "");
}

}  // namespace
}  // namespace kestrova
