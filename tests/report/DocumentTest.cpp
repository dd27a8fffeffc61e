/*
 * Checks how a document loads a record, picks a builder by its identifier, reads the bytes in
 * sequence and behaves when data is short or cannot be read. Tests load bytes made by
 * RecordBuilder, often with the identifier overwritten or the tail cut off, then compare the
 * report lines, the recorded prompts and the document's public fields. Prompts pile up across
 * loads, so tests that count messages over several loads clear them in between. The reader tests
 * set the read offset by hand after the load, because loading already runs a builder over the
 * record.
 */
#include "report/CKestrovaDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The texts of the reader's end-of-data message, as the user reads them.
const std::string kPastEnd = "Attempted to read pass end-of-data.";
const std::string kReadCaption = "Unable to read data in memory";

// Works on a copy, so one built record can serve several cases. The id is written over the front
// without a length check: the record must be at least as long as the id.
Bytes WithIdentifier(Bytes record, std::string_view id) {
  std::copy(id.begin(), id.end(), record.begin());
  return record;
}

Bytes Prefix(const Bytes& record, std::size_t length) {
  return Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
}

// Which builder made the lines: each family labels its fourth line its own way.
enum class Built { Controller, Packed, Fixed, Unknown };
// Looks at index 3 and compares up to the end of the label, spacing included. A report that stops
// before its fourth line gives Unknown instead of an index past the end.
Built BuiltBy(const CKestrovaDoc& doc) {
  if (doc.m_reportLines.size() < 4) return Built::Unknown;
  const std::string& line = doc.m_reportLines[3];
  if (line.starts_with(" 4. Employee Payroll No. : ")) return Built::Controller;
  if (line.starts_with(" 4. Employee Num.: ")) return Built::Packed;
  if (line.starts_with(" 4. Employee No. : ")) return Built::Fixed;
  return Built::Unknown;
}

bool HasLineStartingWith(const CKestrovaDoc& doc, std::string_view start) {
  return std::any_of(doc.m_reportLines.begin(), doc.m_reportLines.end(),
                     [&](const std::string& line) { return line.starts_with(start); });
}

// googletest builds a new fixture object for each test, so no record, unit or prompt carries over.
// The document is declared last because it is given the other two when it is constructed, and
// members are built in this order.
class DocumentTest : public ::testing::Test {
 protected:
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
};

// --- Identifier and dispatch ---------------------------------------------------

TEST_F(DocumentTest, IdentifierIsTheFirstSixBytesEndedEarlyByNul) {
  // The explicit length 6 keeps a string_view from stopping at the embedded NUL, as a plain
  // literal would. A record shorter than six bytes gives the characters it has.
  const struct {
    Bytes record;
    std::string expected;
  } cases[] = {
      {RecordBuilder::PackedLogger({}), "QBX WN"},  // the record begins "QBX WN0000"
      {WithIdentifier(RecordBuilder::Controller({}), std::string_view("Zvk\0KE", 6)), "Zvk"},
      {WithIdentifier(RecordBuilder::Controller({}), std::string_view("\0vk KE", 6)), ""},
      {Bytes{'Q', 'B', 'X'}, "QBX"},
      {Bytes{}, ""},
  };
  for (const auto& c : cases) {
    doc.LoadRecord(c.record);
    EXPECT_EQ(doc.GetReportIdentifier(), c.expected);
  }
}

// The altered records keep the layout they were built with, so the choice must follow the
// identifier and not the shape of the data. A packed record renamed "QBX wn" is thus read at fixed
// offsets, and its fourth line gets the fixed label.
TEST_F(DocumentTest, IdentifierChoosesTheBuilderExactlyAndCaseSensitively) {
  ControllerFields uz;
  uz.identifier = std::string(kIdZvkUz);
  FixedLoggerFields yf;
  yf.identifier = std::string(kIdQbxYf);
  const Bytes controller = RecordBuilder::Controller({});
  const Bytes packed = RecordBuilder::PackedLogger({});
  const Bytes fixed = RecordBuilder::FixedLogger({});

  const struct {
    const char* name;
    Bytes record;
    Built expected;
  } cases[] = {
      {"Zvk KE", controller, Built::Controller},
      {"Zvk UZ", RecordBuilder::Controller(uz), Built::Controller},
      {"QBX WN0000", packed, Built::Packed},
      {"QBX YF", RecordBuilder::FixedLogger(yf), Built::Fixed},
      {"QBX KE", fixed, Built::Fixed},
      // Letter case counts: these are unknown and built as fixed records.
      {"zvk KE", WithIdentifier(controller, "zvk KE"), Built::Fixed},
      {"ZVK KE", WithIdentifier(controller, "ZVK KE"), Built::Fixed},
      {"Zvk ke", WithIdentifier(controller, "Zvk ke"), Built::Fixed},
      {"QBX wn", WithIdentifier(packed, "QBX wn"), Built::Fixed},
      {"qbx WN", WithIdentifier(packed, "qbx WN"), Built::Fixed},
      // A NUL ends the identifier: "Zvk" and "QBX W" are no known identifiers.
      {"Zvk\\0KE", WithIdentifier(controller, std::string_view("Zvk\0KE", 6)), Built::Fixed},
      {"QBX W\\0", WithIdentifier(packed, std::string_view("QBX W\0", 6)), Built::Fixed},
      {"Zvk KX", WithIdentifier(controller, "Zvk KX"), Built::Fixed},
      {"ABCDEF", WithIdentifier(fixed, "ABCDEF"), Built::Fixed},
  };
  for (const auto& c : cases) {
    doc.LoadRecord(c.record);
    EXPECT_EQ(BuiltBy(doc), c.expected) << c.name;
  }
}

TEST_F(DocumentTest, UnknownIdentifierGetsNeitherFittingNorDragLine) {
  doc.LoadRecord(WithIdentifier(RecordBuilder::FixedLogger({}), "QBX XX"));
  ASSERT_EQ(BuiltBy(doc), Built::Fixed);
  for (const std::string& line : doc.m_reportLines) {
    EXPECT_EQ(line.find("Fitting Type"), std::string::npos) << line;
    EXPECT_EQ(line.find("Drag Pressure"), std::string::npos) << line;
  }
  // The literal is split before F because a hex escape takes in every hex digit that follows:
  // "\xB0F" would be one escape, not the byte 0xB0 and a letter.
  EXPECT_EQ(doc.m_reportLines.back(),
            "24. Heater Temperature: 425\xB0"
            "F");
}

// --- Loading, replacing, emptying ------------------------------------------------

TEST_F(DocumentTest, SecondLoadReplacesTheFirstCompletely) {
  // The first load leaves a sample count and the second leaves location lines. The two ASSERTs
  // confirm that both were really there; without them the later checks could pass on a document
  // that had nothing to clear.
  ControllerFields first;
  first.identifier = std::string(kIdZvkUz);
  first.location = LocationTexts{"Plant 4", "North main", "Tie-in"};
  PackedLoggerFields withSamples;
  withSamples.samples = WeldCurve({});
  doc.LoadRecord(RecordBuilder::PackedLogger(withSamples));
  ASSERT_GT(doc.m_nSampleCount, 0u);
  doc.LoadRecord(RecordBuilder::Controller(first));
  ASSERT_TRUE(HasLineStartingWith(doc, " 1. Location /   : Plant 4"));

  const Bytes second = RecordBuilder::FixedLogger({});
  doc.LoadRecord(second);

  EXPECT_EQ(doc.m_nRecordLength, second.size());
  EXPECT_TRUE(std::equal(doc.Record().begin(), doc.Record().end(), second.begin(), second.end()));
  EXPECT_EQ(doc.GetReportIdentifier(), "QBX KE");
  ASSERT_EQ(doc.m_reportLines.size(), 25u);
  EXPECT_EQ(doc.m_reportLines[0], " 1. Date and Time: 06/14/26  09:41:07");
  EXPECT_EQ(doc.m_reportLines[3], " 4. Employee No. : E-1182");
  EXPECT_EQ(doc.m_reportLines[24],
            "25. Heater Temperature: 425\xB0"
            "F");
  for (const std::string& line : doc.m_reportLines) {
    EXPECT_EQ(line.find("Location"), std::string::npos) << line;
    EXPECT_EQ(line.find("Carriage"), std::string::npos) << line;
    EXPECT_EQ(line.find("Passport"), std::string::npos) << line;
  }

  // A controller record after a data-logger one has no sample series left over.
  doc.LoadRecord(RecordBuilder::Controller({}));
  EXPECT_EQ(doc.m_nSampleCount, 0u);
  EXPECT_EQ(doc.m_bSamplesReady, 0);
}

// Dropping the record does not drop the report: the lines and the search range outlive it. A build
// without a record also ends silently, unlike a build on a short record, which shows a message.
TEST_F(DocumentTest, DeleteContentsReleasesOnlyTheRecord) {
  doc.LoadRecord(RecordBuilder::FixedLogger({}));
  const std::vector<std::string> lines = doc.m_reportLines;
  doc.m_nSearchRange = 60;
  ASSERT_TRUE(doc.IsLoaded());

  doc.DeleteContents();

  EXPECT_FALSE(doc.m_pRecord.has_value());
  EXPECT_EQ(doc.m_nRecordLength, 0u);
  EXPECT_FALSE(doc.IsLoaded());
  EXPECT_TRUE(doc.Record().empty());
  EXPECT_EQ(doc.m_reportLines, lines);
  EXPECT_EQ(doc.m_nSearchRange, 60);
  // With no record a rebuild leaves the lines as they are.
  doc.BuildReportText();
  EXPECT_EQ(doc.m_reportLines, lines);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DocumentTest, OpensAReportFileWhole) {
  test::TempDir dir;
  const Bytes record = RecordBuilder::Controller({});
  const std::string path = dir.Write("joint.wdx", record);

  ASSERT_TRUE(doc.OnOpenDocument(path));

  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(doc.m_nRecordLength, record.size());
  ASSERT_EQ(doc.Record().size(), record.size());
  // Compare the bytes that the builder does not terminate in memory.
  EXPECT_TRUE(std::equal(record.begin(), record.begin() + 100, doc.Record().begin()));
  ASSERT_GE(doc.m_reportLines.size(), 5u);
  EXPECT_EQ(doc.m_reportLines[0], " 1. Date and Time: 06/14/26  09:41:07");
  EXPECT_EQ(doc.m_reportLines[1], " 2. Joint Number : 17");
  EXPECT_EQ(doc.m_reportLines[2], " 3. Job Number   : J-2026-0417");
  EXPECT_EQ(doc.m_reportLines[3], " 4. Employee Payroll No. : E-1182");
  EXPECT_EQ(doc.m_reportLines[4], " 5. Passport/EUSR: EUSR-0042117");
  // Opening never changes the file.
  EXPECT_EQ(test::ReadFileBytes(path), record);
}

TEST_F(DocumentTest, FileThatCannotBeReadSaysSoAndLeavesTheDocumentEmpty) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("folder.wdx"));
  for (const std::string& path : {dir.File("missing.wdx"), dir.File("folder.wdx")}) {
    prompts.shown.clear();
    // A good record goes in first, so an empty document afterwards proves that the failed open
    // discarded it. The prompts are cleared before this load and not after it, so the single
    // message expected below also means that the load itself was silent.
    doc.LoadRecord(RecordBuilder::Controller({}));
    ASSERT_TRUE(doc.IsLoaded());

    EXPECT_FALSE(doc.OnOpenDocument(path)) << path;

    EXPECT_EQ(prompts.shown.size(), 1u) << path;
    EXPECT_FALSE(doc.IsLoaded()) << path;
    EXPECT_FALSE(doc.m_pRecord.has_value()) << path;
    EXPECT_EQ(doc.m_nRecordLength, 0u) << path;
  }
}

TEST_F(DocumentTest, StoringWritesNothing) {
  test::TempDir dir;
  const Bytes record = RecordBuilder::FixedLogger({});
  const std::string path = dir.Write("joint.wdx", record);
  ASSERT_TRUE(doc.OnOpenDocument(path));
  doc.SetPressureUnit(kUnitBar);  // the in-memory record is rebuilt, never written back

  // Both saves come after a rebuild. Saving over the opened file must leave its bytes alone, and
  // saving under a new name must not even create a file.
  doc.OnSaveDocument(path);
  doc.OnSaveDocument(dir.File("copy.wdx"));

  EXPECT_EQ(test::ReadFileBytes(path), record);
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.wdx")));
  EXPECT_EQ(profile.WriteCount(), 1);  // only the unit change itself
}

// --- Sequential reader -----------------------------------------------------------

// A record with an identifier that no family claims, its joint data the
// bytes under test, and the reader set to the joint data. The data stays
// before the first fixed-head terminator (offset 128), so the builder run
// by the load leaves it as it is.
class SequentialReaderTest : public DocumentTest {
 protected:
  // The data starts at offset 100, behind the builder's header, and may be at most 27 bytes long
  // (100 to 126). The ASSERT macros return only from this helper, so the test body still runs on
  // after a failure here.
  void Load(std::string_view data) {
    RecordBuilder builder("TEST00", "");
    // Goes through unsigned char because plain char may be signed, and \xFE would then arrive as
    // -2.
    for (const char c : data) builder.AppendU8(static_cast<unsigned char>(c));
    record = builder.Take();
    ASSERT_LT(record.size(), 128u);
    doc.LoadRecord(record);
    ASSERT_TRUE(std::equal(record.begin(), record.end(), doc.Record().begin(), doc.Record().end()));
    // The load has already reported the short fixed layout once; that message must go before the
    // reader's own are counted. The read position is an offset into the record, not a pointer.
    prompts.shown.clear();
    doc.m_pReadPos = 100;
  }
  std::size_t End() const { return record.size(); }
  // The count is the total since the last Load, not since the previous call, so it grows as failed
  // reads follow one another.
  void ExpectPastEndMessages(std::size_t count) {
    ASSERT_EQ(prompts.shown.size(), count);
    for (const Prompt& p : prompts.shown) {
      EXPECT_EQ(p.text, kPastEnd);
      EXPECT_EQ(p.caption, kReadCaption);
      EXPECT_EQ(p.buttons, PromptButtons::Ok);
    }
  }
  Bytes record;
};

// Four bytes at 100 to 103 put the end at 104: four fit, five do not. A request for zero bytes
// succeeds even at the very end.
TEST_F(SequentialReaderTest, CheckReadableCountsToTheEndExactly) {
  Load("abcd");
  EXPECT_TRUE(doc.CheckReadable(0));
  EXPECT_TRUE(doc.CheckReadable(4));
  ExpectPastEndMessages(0);
  EXPECT_FALSE(doc.CheckReadable(5));
  ExpectPastEndMessages(1);
  EXPECT_EQ(doc.m_pReadPos, 100u);  // checking does not move the reader

  doc.m_pReadPos = End();
  EXPECT_TRUE(doc.CheckReadable(0));
  EXPECT_FALSE(doc.CheckReadable(1));
  ExpectPastEndMessages(2);
}

// The low byte comes first: 34 12 gives 0x12 * 256 + 0x34 = 0x1234, and 00 80 gives 0x8000, which
// is -32768 in signed 16 bits. The strings have explicit lengths because some contain NUL bytes.
TEST_F(SequentialReaderTest, ReadShortIsLittleEndianAndSignExtended) {
  const struct {
    std::string bytes;
    int expected;
  } cases[] = {
      {std::string("\x34\x12", 2), 0x1234}, {std::string("\xFE\xFF", 2), -2},    {std::string("\xFF\xFF", 2), -1},
      {std::string("\x00\x80", 2), -32768}, {std::string("\xFF\x7F", 2), 32767}, {std::string("\x00\x00", 2), 0},
  };
  for (const auto& c : cases) {
    Load(c.bytes);
    // A stored -1 equals the value returned on failure. The position, moved on by two, and the
    // absence of a message tell the two apart.
    EXPECT_EQ(doc.ReadShort(), c.expected);
    EXPECT_EQ(doc.m_pReadPos, 102u);
    ExpectPastEndMessages(0);
  }
}

// The first read takes 05 00 and leaves a lone 07 at offset 102. A short needs two bytes, so that
// byte is neither used nor skipped.
TEST_F(SequentialReaderTest, ReadShortWithOneByteLeftStaysPut) {
  Load(std::string("\x05\x00\x07", 3));
  EXPECT_EQ(doc.ReadShort(), 5);
  EXPECT_EQ(doc.ReadShort(), -1);
  EXPECT_EQ(doc.m_pReadPos, 102u);
  ExpectPastEndMessages(1);
  // Still there: every failed read says so again.
  EXPECT_EQ(doc.ReadShort(), -1);
  EXPECT_EQ(doc.m_pReadPos, 102u);
  ExpectPastEndMessages(2);
}

TEST_F(SequentialReaderTest, ReadShortAtTheEnd) {
  Load("");
  EXPECT_EQ(doc.ReadShort(), -1);
  EXPECT_EQ(doc.m_pReadPos, 100u);
  ExpectPastEndMessages(1);
}

// A NUL that ends a field is consumed, but after 21 characters the next byte is not looked at.
// Running out of data also ends a field, with one message, and keeps what was read: "25 without
// NUL" gives offsets 100 to 120, then "VWXY" from 121 to 124 and a message at 125.
TEST_F(SequentialReaderTest, TextFieldsEndAtNulOrAfterTwentyOneCharacters) {
  const std::string k21 = "ABCDEFGHIJKLMNOPQRSTU";
  ASSERT_EQ(k21.size(), 21u);
  const struct {
    const char* name;
    std::string data;
    std::vector<std::string> fields;
    std::size_t messages;
  } cases[] = {
      {"two fields", std::string("ABC\0DEF\0", 8), {"ABC", "DEF"}, 0},
      {"empty field", std::string("\0X\0", 3), {"", "X"}, 0},
      // 21 characters and their NUL: the next field reads that NUL as empty.
      {"21 + NUL", k21 + std::string("\0XY\0", 4), {k21, "", "XY"}, 0},
      // 21 characters without NUL: the 22nd byte starts the next field.
      {"21 without NUL", k21 + std::string("XY\0", 3), {k21, "XY"}, 0},
      {"25 without NUL", k21 + "VWXY", {k21, "VWXY"}, 1},
      {"cut short", "AB", {"AB"}, 1},
      {"at the end", "", {""}, 1},
      {"Windows-1252 bytes",
       std::string("\xB0"
                   "C\0"
                   "in\xFD\0",
                   7),
       {"\xB0"
        "C",
        "in\xFD"},
       0},
  };
  for (const auto& c : cases) {
    Load(c.data);
    for (const std::string& expected : c.fields) EXPECT_EQ(doc.ReadText(), expected) << c.name;
    EXPECT_EQ(doc.m_pReadPos, End()) << c.name;
    EXPECT_EQ(prompts.shown.size(), c.messages) << c.name;
  }
}

// "Z" and its NUL bring the reader to the end at offset 102. The three reads after that report
// once each: empty for text, -1 for the short.
TEST_F(SequentialReaderTest, ReadingPastTheEndKeepsReportingEachField) {
  Load(std::string("Z\0", 2));
  EXPECT_EQ(doc.ReadText(), "Z");
  EXPECT_EQ(doc.ReadText(), "");
  EXPECT_EQ(doc.ReadShort(), -1);
  EXPECT_EQ(doc.ReadText(), "");
  EXPECT_EQ(doc.m_pReadPos, End());
  ExpectPastEndMessages(3);
}

// --- Records cut short -----------------------------------------------------------

// The default packed record, cut so that every field up to the date-order
// byte (no. 23) is whole: the fifteen text fields from the piston area on
// cannot be read.
class CutPackedRecordTest : public DocumentTest {
 protected:
  static constexpr std::size_t kPistonAreaField = 172;  // 100 + 6 + 2 + 48 + 6 + 2 + 6 + 2
  // Finds the default piston area by its bytes and checks that it starts at 172. If the builder's
  // defaults shift, the ASSERT fails here and googletest skips the test body, instead of the tests
  // cutting the record inside another field.
  void SetUp() override {
    full = RecordBuilder::PackedLogger({});
    const std::string_view area("11,78\0", 6);
    const auto at = std::search(full.begin(), full.end(), area.begin(), area.end());
    ASSERT_EQ(static_cast<std::size_t>(at - full.begin()), kPistonAreaField);
  }
  // The piston area is the one value that differs between the two cuts. Pressures whose text
  // cannot be read show as 0 psi, not as dashes. The drag pressure and the probe temperatures lie
  // before the cut and keep their values.
  std::vector<std::string> ExpectedLines(const std::string& pistonArea) const {
    return {
        " 1. Date and Time: 06/14/26  09:41:07",
        " 2. Joint Number : 23",
        " 3. Job Number   : J-2026-0519",
        " 4. Employee Num.: E-2271",
        " 5. Machine I.D. : FM-0630",
        " 6. Machine Model: T-630",
        " 7. Piston Area  : " + pistonArea + " ",
        " 8. Pipe Material: PE4710",
        " 9. Pipe Size    : 12\"  11 ",
        " ",
        "Interfacial Pressures:",
        "12. Heat         :     0 psi",
        "13. Soak         :     0 psi",
        "14. Fuse         :     0 psi",
        "15. Cool         :     0 psi",
        "^",
        "Recommended Gauge Pressures:",
        "18. Heat         :     0 psi",
        "19. Soak         :     0 psi",
        "20. Fuse         :     0 psi",
        "21. Cool         :     0 psi",
        " ",
        "Recorded data:",
        "24. Drag Pressure:    29 psi",  // 2 bar = 29 psi
        "25. Quillet Probe: 95\xB0"
        "F",
        "26. External Probe: 212\xB0"
        "F",
    };
  }
  Bytes full;
};

TEST_F(CutPackedRecordTest, OneMessagePerUnreadableFieldAndTheLinesAllTheSame) {
  // The cut falls on the first byte of the piston area, so that field and the fourteen after it
  // report once each. Comparing the total as well rules out other messages.
  doc.LoadRecord(Prefix(full, kPistonAreaField));
  EXPECT_EQ(prompts.CountText(kPastEnd), 15u);
  EXPECT_EQ(prompts.shown.size(), 15u);
  EXPECT_EQ(doc.m_reportLines, ExpectedLines(""));
  EXPECT_EQ(doc.m_nSampleCount, 0u);
}

TEST_F(CutPackedRecordTest, FieldCutInTheMiddleShowsWhatWasRead) {
  // Bytes 172 and 173 remain, with no NUL behind them. The field keeps "11" but still reports, so
  // the total stays at 15.
  doc.LoadRecord(Prefix(full, kPistonAreaField + 2));  // "11" of "11,78"
  EXPECT_EQ(prompts.CountText(kPastEnd), 15u);
  EXPECT_EQ(prompts.shown.size(), 15u);
  EXPECT_EQ(doc.m_reportLines, ExpectedLines("11"));
}

TEST_F(DocumentTest, EveryPrefixOfEveryFamilyLoadsSafely) {
  ControllerFields uz;
  uz.identifier = std::string(kIdZvkUz);
  uz.location = LocationTexts{"Site", "Project", "Details"};
  FixedLoggerFields yf;
  yf.identifier = std::string(kIdQbxYf);
  yf.samples = WeldCurve({});
  FixedLoggerFields ke;
  ke.samples = {{900, 10}, {0, 40}, {10, 320}};
  PackedLoggerFields packed;
  packed.samples = {{0, 10}, {10, 20}, {20, 5}};
  const Bytes records[] = {RecordBuilder::Controller({}), RecordBuilder::Controller(uz), RecordBuilder::FixedLogger(ke),
                           RecordBuilder::FixedLogger(yf), RecordBuilder::PackedLogger(packed)};
  // Goes from no bytes up to the whole record. Each cut is loaded, then switched to bar and back
  // to psi, so that the builders also run again on the shortened data.
  for (const Bytes& full : records) {
    for (std::size_t length = 0; length <= full.size(); ++length) {
      prompts.shown.clear();
      doc.LoadRecord(Prefix(full, length));
      ASSERT_EQ(doc.m_nRecordLength, length);
      ASSERT_EQ(doc.Record().size(), length);
      for (int unit : {kUnitBar, kUnitPsi}) doc.SetPressureUnit(unit);
      // A sample takes 4 bytes, so three of them need 12 bytes from m_pSamples on, all inside the
      // shortened record. Zero is excluded first because count - 1 would wrap round in an unsigned
      // value.
      if (doc.m_nSampleCount > 0) {
        ASSERT_LE(doc.m_pSamples + 4u * doc.m_nSampleCount, length);
        (void)doc.GetSample(doc.m_nSampleCount - 1);
      }
    }
  }
}

// One to five bytes of "Zvk KE" match no known identifier, so the fixed layout takes them and
// reports once. Zero bytes have their own test, since such a record does not count as loaded.
TEST_F(DocumentTest, RecordsOfFewerThanSixBytesAreBuiltAsFixedRecords) {
  for (std::size_t length = 1; length < 6; ++length) {
    prompts.shown.clear();
    doc.LoadRecord(Prefix(RecordBuilder::Controller({}), length));
    EXPECT_EQ(doc.m_nRecordLength, length);
    EXPECT_EQ(doc.m_nSampleCount, 0u);
    // The layout's one short-record message.
    ASSERT_EQ(prompts.shown.size(), 1u) << length;
    EXPECT_EQ(prompts.shown[0].caption, kReadCaption);
  }
}

TEST_F(DocumentTest, RecordOfNoBytesShowsNoReport) {
  doc.LoadRecord({});
  EXPECT_EQ(doc.m_nRecordLength, 0u);
  EXPECT_FALSE(doc.IsLoaded());
  EXPECT_EQ(doc.m_nSampleCount, 0u);
  EXPECT_EQ(doc.GetReportIdentifier(), "");

  test::TempDir dir;
  doc.OnOpenDocument(dir.Write("empty.wdx", {}));
  EXPECT_EQ(doc.m_nRecordLength, 0u);
  EXPECT_FALSE(doc.IsLoaded());
}

// A fixed layout reports once for a build however many fields are missing, whereas the packed
// reader reports each field. The lengths run from the bare identifier to one byte short of the
// full record.
TEST_F(DocumentTest, ShortFixedLayoutsGiveOneMessagePerBuild) {
  const Bytes records[] = {RecordBuilder::Controller({}), RecordBuilder::FixedLogger({})};
  for (const Bytes& full : records) {
    for (std::size_t length : {std::size_t{6}, std::size_t{100}, std::size_t{150}, full.size() - 1}) {
      prompts.shown.clear();
      doc.LoadRecord(Prefix(full, length));
      ASSERT_EQ(prompts.shown.size(), 1u) << length;
      EXPECT_EQ(prompts.shown[0].caption, kReadCaption);
      // Lines whose fields lie past the end are left out, not made up.
      if (length < 129) {
        // The job number ends at offset 128, so it takes 129 bytes to hold it. Lengths 6 and 100
        // fall below that.
        EXPECT_FALSE(HasLineStartingWith(doc, " 3. Job Number")) << length;
      }
    }
    prompts.shown.clear();
    doc.LoadRecord(full);
    EXPECT_TRUE(prompts.shown.empty());
  }
}

}  // namespace
}  // namespace kestrova
