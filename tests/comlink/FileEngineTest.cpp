// The file engine: open modes, one file at a time, the last-write stamp,
// the conversions between dates, day numbers and seconds, the zone rule of
// SetFromUnixTime, and the walk over lists of file names with wildcards.
#include "comlink/PosixFileEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using Fields = std::array<int, 6>;  // year, month, day, hour, minute, second

Fields FieldsOf(const FileEngine& engine) {
  Fields f{};
  engine.GetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]);
  return f;
}

// TZ for the life of the object; the previous zone comes back after.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

void SetTimes(const std::string& path, time_t access, time_t modification) {
  struct timespec times[2] = {};
  times[0].tv_sec = access;
  times[1].tv_sec = modification;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every name the walk answers, in order, until it answers 0.
std::vector<std::string> Walk(FileEngine& engine) {
  std::vector<std::string> names;
  while (engine.NextFile() == 1) {
    names.push_back(engine.CurrentName());
    if (names.size() > 1000) break;  // a walk that never ends
  }
  return names;
}

// ---------------------------------------------------------------------------
// Open, close, seek, read and write.

class FileEngineFile : public ::testing::Test {
 protected:
  test::TempDir tmp;
  std::string path = tmp.File("R1.DAT");
  PosixFileEngine engine;
};

struct ModeCase {
  const char* mode;
  int existingSize;  // -1: no file before the open
  long tellAfterOpen;
  long sizeAfterOpen;
  bool readable;
  bool writable;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << '"' << c.mode << "\" on " << (c.existingSize < 0 ? "a missing file" : "an existing file");
}

class FileEngineMode : public FileEngineFile, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FileEngineMode, AccessCreationAndPositionFollowTheMode) {
  const ModeCase& c = GetParam();
  if (c.existingSize >= 0) tmp.Write("R1.DAT", Pattern(static_cast<std::size_t>(c.existingSize)));

  ASSERT_EQ(engine.Open(path, c.mode), 0);
  EXPECT_TRUE(engine.IsOpen());
  EXPECT_EQ(engine.Tell(), c.tellAfterOpen);
  EXPECT_EQ(StatOf(path).st_size, c.sizeAfterOpen);

  // One byte written where the file stands, then everything read from the start.
  std::vector<std::uint8_t> expected = Pattern(static_cast<std::size_t>(c.sizeAfterOpen));
  if (c.writable) {
    const auto at = static_cast<std::size_t>(c.tellAfterOpen);
    if (at < expected.size()) {
      expected[at] = 'X';
    } else {
      expected.push_back('X');
    }
  }
  EXPECT_EQ(engine.WriteOneByte('X'), c.writable ? 1 : 0);
  ASSERT_EQ(engine.Seek(0, 0), 0);
  std::vector<std::uint8_t> buffer(2000);
  EXPECT_EQ(engine.ReadBytes(buffer), c.readable ? static_cast<long>(expected.size()) : 0);
  ASSERT_EQ(engine.Close(), 0);
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, FileEngineMode,
                         ::testing::Values(
                             // "ab" continues a received file: created empty when missing, else at its end.
                             ModeCase{"ab", -1, 0, 0, true, true}, ModeCase{"ab", 500, 500, 500, true, true},
                             // Only exactly "ab" moves to the end; any other "a" mode starts at 0.
                             ModeCase{"a", 500, 0, 500, true, true},
                             // "wb" replaces: an existing file is emptied, a missing one created; write only.
                             ModeCase{"wb", 500, 0, 0, false, true}, ModeCase{"wb", -1, 0, 0, false, true},
                             // "w" with "r" reads and writes and keeps the contents.
                             ModeCase{"rw", 500, 0, 500, true, true},
                             // "rb" opens or creates: a missing file is left behind empty.
                             ModeCase{"rb", -1, 0, 0, true, false}, ModeCase{"rb", 500, 0, 500, true, false},
                             // Neither "r", "w" nor "a": write only, open or create, contents kept.
                             ModeCase{"b", 500, 0, 500, false, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                           std::string name = param.param.mode;
                           name += param.param.existingSize < 0 ? "_Missing" : "_Existing";
                           return name;
                         });

TEST_F(FileEngineFile, ASecondOpenIsRefusedAndTheFirstFileStaysOpen) {
  ASSERT_EQ(engine.Open(path, "wb"), 0);
  const std::string other = tmp.File("R2.DAT");
  EXPECT_EQ(engine.Open(other, "rb"), fileerr::kAlreadyOpen);
  EXPECT_EQ(engine.Open(path, "ab"), fileerr::kAlreadyOpen);
  EXPECT_FALSE(fs::exists(other));

  const std::vector<std::uint8_t> data{1, 2, 3};
  EXPECT_EQ(engine.WriteBytes(data), 3);
  EXPECT_EQ(engine.Tell(), 3);
  ASSERT_EQ(engine.Close(), 0);
  EXPECT_EQ(test::ReadFileBytes(path), data);
}

TEST_F(FileEngineFile, WithoutAnOpenFileEveryFileOperationAnswersNoFileOpen) {
  EXPECT_EQ(engine.Close(), fileerr::kNotOpen);
  EXPECT_EQ(engine.Seek(0, 0), fileerr::kNotOpen);
  EXPECT_EQ(engine.Tell(), fileerr::kNotOpen);
  EXPECT_EQ(engine.ApplyTime(), fileerr::kNotOpen);
  EXPECT_EQ(engine.Flush(), fileerr::kNotOpen);
  std::uint8_t byte = 0;
  EXPECT_EQ(engine.WriteOneByte(7), 0);
  EXPECT_EQ(engine.ReadOneByte(byte), 0);

  // Closing twice: the second close finds nothing open.
  ASSERT_EQ(engine.Open(path, "wb"), 0);
  EXPECT_EQ(engine.Close(), 0);
  EXPECT_EQ(engine.Close(), fileerr::kNotOpen);
  EXPECT_EQ(engine.Tell(), fileerr::kNotOpen);
}

TEST_F(FileEngineFile, FoldersAndMissingFoldersCannotBeOpened) {
  fs::create_directory(tmp.File("DL"));
  for (const char* mode : {"rb", "wb", "ab"}) {
    EXPECT_EQ(engine.Open(tmp.File("DL"), mode), fileerr::kOpenFailed) << mode;
    EXPECT_EQ(engine.Open(tmp.File("missing/R1.DAT"), mode), fileerr::kOpenFailed) << mode;
    EXPECT_FALSE(engine.IsOpen());
  }
  EXPECT_FALSE(fs::exists(tmp.File("missing")));
  EXPECT_EQ(engine.Open(path, "wb"), 0);  // a failed open leaves nothing behind
}

TEST_F(FileEngineFile, AFileHeldByOneEngineIsRefusedToAnotherAndNotEmptied) {
  tmp.Write("R1.DAT", Pattern(500));
  {
    PosixFileEngine holder;
    ASSERT_EQ(holder.Open(path, "rb"), 0);
    EXPECT_EQ(engine.Open(path, "wb"), fileerr::kOpenFailed);
    EXPECT_EQ(engine.Open(path, "rb"), fileerr::kOpenFailed);
    EXPECT_EQ(StatOf(path).st_size, 500);
    ASSERT_EQ(holder.Open(path, "ab"), fileerr::kAlreadyOpen);
    ASSERT_EQ(holder.Close(), 0);
    ASSERT_EQ(engine.Open(path, "ab"), 0);
    ASSERT_EQ(engine.Close(), 0);
    ASSERT_EQ(holder.Open(path, "rb"), 0);
  }
  // The holder went away with its file open: the file is free again.
  EXPECT_EQ(engine.Open(path, "ab"), 0);
  EXPECT_EQ(engine.Tell(), 500);
}

TEST_F(FileEngineFile, SeekMovesFromEachOriginAndRefusesBadTargets) {
  const std::vector<std::uint8_t> bytes = Pattern(500);
  tmp.Write("R1.DAT", bytes);
  ASSERT_EQ(engine.Open(path, "rb"), 0);

  EXPECT_EQ(engine.Seek(100, 0), 0);
  EXPECT_EQ(engine.Tell(), 100);
  EXPECT_EQ(engine.Seek(-50, 1), 0);
  EXPECT_EQ(engine.Tell(), 50);
  EXPECT_EQ(engine.Seek(-10, 2), 0);
  EXPECT_EQ(engine.Tell(), 490);
  EXPECT_EQ(engine.Seek(-1, 0), fileerr::kSeekFailed);
  EXPECT_EQ(engine.Seek(0, 3), fileerr::kSeekFailed);
  EXPECT_EQ(engine.Tell(), 490);

  std::uint8_t byte = 0;
  EXPECT_EQ(engine.ReadOneByte(byte), 1);
  EXPECT_EQ(byte, bytes[490]);
  std::vector<std::uint8_t> buffer(100);
  EXPECT_EQ(engine.ReadBytes(buffer), 9);  // a short read at the end
  EXPECT_EQ(engine.ReadOneByte(byte), 0);
  EXPECT_EQ(engine.Tell(), 500);
}

TEST_F(FileEngineFile, BeginSearchLeavesNoFileOpen) {
  ASSERT_EQ(engine.Open(path, "wb"), 0);
  ASSERT_EQ(engine.BeginSearch(path, false), 0);
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_EQ(engine.CurrentName(), "");
  EXPECT_EQ(engine.Open(path, "ab"), 0);
  EXPECT_EQ(engine.Close(), 0);
}

TEST_F(FileEngineFile, GatheredWritesLandExactlyWhereTheyWereMade) {
  // A kilobyte at a time, as a receiver writes, across several blocks;
  // then back over part of it, and on from the end.
  ASSERT_EQ(engine.Open(path, "wb"), 0);
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 150; ++i) {
    std::vector<std::uint8_t> piece(1024, static_cast<std::uint8_t>(i));
    EXPECT_EQ(engine.WriteBytes(piece), 1024);
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(engine.Tell(), 150 * 1024);
  ASSERT_EQ(engine.Seek(1000, 0), 0);
  EXPECT_EQ(engine.WriteBytes(Pattern(100)), 100);
  std::copy_n(Pattern(100).begin(), 100, expected.begin() + 1000);
  ASSERT_EQ(engine.Seek(0, 2), 0);
  const std::vector<std::uint8_t> big = Pattern(100000);  // more than a block in one write
  EXPECT_EQ(engine.WriteBytes(big), 100000);
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(engine.WriteOneByte(7), 1);
  expected.push_back(7);
  ASSERT_EQ(engine.Close(), 0);
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

TEST_F(FileEngineFile, AWriteThatFailsWhenItsBlockGoesOutFailsTheClose) {
  // /dev/full takes nothing: the gathered kilobyte fails when it goes out,
  // and every later write and the close say so.
  ASSERT_EQ(engine.Open("/dev/full", "ab"), 0);
  EXPECT_EQ(engine.WriteBytes(Pattern(1024)), 1024);
  EXPECT_EQ(engine.Seek(0, 0), fileerr::kSeekFailed);
  EXPECT_EQ(engine.WriteBytes(Pattern(10)), 0);
  EXPECT_EQ(engine.Close(), fileerr::kCloseFailed);
  // A new file starts clean.
  ASSERT_EQ(engine.Open(path, "wb"), 0);
  EXPECT_EQ(engine.WriteBytes(Pattern(10)), 10);
  EXPECT_EQ(engine.Close(), 0);
}

TEST_F(FileEngineFile, WrittenFilesAreSyncedTogetherByName) {
  tmp.Write("A.DAT", Pattern(10));
  tmp.Write("B.DAT", Pattern(20));
  engine.SetBaseFolder(tmp.path());
  EXPECT_EQ(engine.SyncFiles({"A.DAT", "B.DAT"}), 0);
  EXPECT_EQ(engine.SyncFiles({}), 0);
  // A file that is gone cannot be on the disk.
  EXPECT_EQ(engine.SyncFiles({"A.DAT", "GONE.DAT"}), -ENOENT);
}

TEST_F(FileEngineFile, RelativeNamesAreTakenUnderTheBaseFolderAndTheCurrentDirectoryStays) {
  const auto cwd = fs::current_path();
  fs::create_directory(tmp.File("in"));
  engine.SetBaseFolder(tmp.File("in"));
  ASSERT_EQ(engine.Open("R.DAT", "wb"), 0);
  EXPECT_EQ(engine.WriteBytes(Pattern(5)), 5);
  ASSERT_EQ(engine.Close(), 0);
  EXPECT_EQ(test::ReadFileBytes(tmp.File("in/R.DAT")), Pattern(5));
  EXPECT_FALSE(fs::exists(cwd / "R.DAT"));
  EXPECT_EQ(fs::current_path(), cwd);
  // The receiver's question, and its size, under the same folder; an
  // absolute name is its own.
  engine.SetNameTestedFile(true);
  ASSERT_EQ(engine.BeginSearch("R.DAT", false), 0);
  EXPECT_EQ(engine.NextFile(), 1);
  engine.SetNameTestedFile(false);
  engine.ForgetSize();
  EXPECT_EQ(engine.GetFileSize(), 5);
  ASSERT_EQ(engine.Open(path, "wb"), 0);
  ASSERT_EQ(engine.Close(), 0);
  EXPECT_TRUE(fs::exists(path));
  // A walk under it answers names relative to it.
  fs::create_directory(tmp.File("in/sub"));
  tmp.Write("in/sub/S.DAT", Pattern(1));
  ASSERT_EQ(engine.BeginSearch("*.DAT sub/*.DAT", false), 0);
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{"R.DAT", "sub/S.DAT"}));
}

// ---------------------------------------------------------------------------
// Last-write stamp and file time.

// Central European time, so that a stamp taken as local time would be one
// hour off the stamp taken as universal time.
class FileEngineStamp : public FileEngineFile {
 protected:
  ZoneScope zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

struct StampCase {
  Fields fields;
  time_t expected;  // seconds since 1970 of the last-write time
};

TEST_F(FileEngineStamp, TheLastWriteTimeIsTheFieldsToTwoSecondsAndTheAccessTimeStays) {
  const time_t before = 1000000000;  // any earlier time, for both
  const std::vector<StampCase> cases = {
      {{2024, 2, 29, 13, 45, 59}, 1709214358},                                       // odd seconds go down
      {{2024, 2, 29, 13, 45, 58}, 1709214358},  {{1980, 1, 1, 0, 0, 1}, 315532800},  // the first DOS date
      {{2107, 12, 31, 23, 59, 59}, 4354819198},                                      // the last DOS date
      {{1979, 12, 31, 23, 59, 58}, before},                                          // before any DOS date: unchanged
      {{2023, 2, 29, 12, 0, 0}, before},                                             // no such day: unchanged
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.fields));
    tmp.Write("R1.DAT", Pattern(10));
    ASSERT_EQ(engine.Open(path, "ab"), 0);
    EXPECT_EQ(engine.WriteBytes(Pattern(20)), 20);
    EXPECT_EQ(engine.Tell(), 30);    // the write has gone out to the file
    SetTimes(path, before, before);  // after the write, which moved the time
    engine.SetDateTime(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4], c.fields[5]);
    EXPECT_EQ(engine.ApplyTime(), 0);
    ASSERT_EQ(engine.Close(), 0);
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_mtim.tv_sec, c.expected);
    EXPECT_EQ(info.st_mtim.tv_nsec, 0);
    EXPECT_EQ(info.st_atim.tv_sec, before);
    EXPECT_EQ(info.st_size, 30);
  }
}

struct LocalTimeCase {
  const char* zone;
  Fields expected;
};

TEST_F(FileEngineFile, FileTimeAndSizeAreReadInLocalTimeUnderTheExactName) {
  // Mixed case: a lowercased query would find nothing.
  const std::string name = tmp.Write("Report.DAT", Pattern(123));
  SetTimes(name, 1709214358, 1709214358);  // 2024-02-29 13:45:58 UTC
  const std::vector<LocalTimeCase> cases = {
      {"UTC0", {2024, 2, 29, 13, 45, 58}},
      {"EST5EDT,M3.2.0,M11.1.0", {2024, 2, 29, 8, 45, 58}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 2, 29, 14, 45, 58}},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", {2024, 3, 1, 0, 45, 58}},  // summer there
  };
  ASSERT_EQ(engine.BeginSearch(name, false), 0);
  ASSERT_EQ(engine.NextFile(), 1);
  ASSERT_EQ(engine.CurrentName(), name);
  for (const LocalTimeCase& c : cases) {
    ZoneScope zone(c.zone);
    engine.SetDateTime(1999, 1, 1, 0, 0, 0);
    EXPECT_EQ(engine.LoadFileTime(), 0) << c.zone;
    EXPECT_EQ(FieldsOf(engine), c.expected) << c.zone;
  }

  // The size is asked once and kept until it is forgotten.
  EXPECT_EQ(engine.GetFileSize(), 123);
  tmp.Write("Report.DAT", Pattern(130));
  EXPECT_EQ(engine.GetFileSize(), 123);
  engine.ForgetSize();
  EXPECT_EQ(engine.GetFileSize(), 130);
}

TEST_F(FileEngineFile, TimeAndSizeOfAMissingNameAreNotInvented) {
  ASSERT_EQ(engine.BeginSearch(tmp.File("R9.DAT"), false), 0);
  engine.SetNameTestedFile(true);
  ASSERT_EQ(engine.NextFile(), 0);
  ASSERT_EQ(engine.CurrentName(), tmp.File("R9.DAT"));
  engine.SetDateTime(2001, 2, 3, 4, 5, 6);
  EXPECT_EQ(engine.LoadFileTime(), fileerr::kOpenFailed);
  EXPECT_EQ(FieldsOf(engine), (Fields{2001, 2, 3, 4, 5, 6}));
  EXPECT_EQ(engine.GetFileSize(), -1);
  tmp.Write("R9.DAT", Pattern(7));
  EXPECT_EQ(engine.GetFileSize(), 7);  // a failed query caches nothing
}

// ---------------------------------------------------------------------------
// Day numbers and seconds since 1970.

struct DayCase {
  int year, month, day;
  long dayNumber;
};

TEST(FileEngineDays, DayNumbersOfDatesAndBack) {
  const std::vector<DayCase> cases = {
      {1970, 1, 1, 2440588},   {1969, 12, 31, 2440587}, {1582, 10, 15, 2299161},
      {1900, 2, 28, 2415079},  {1900, 3, 1, 2415080},  // 1900 is no leap year
      {1999, 12, 31, 2451544}, {2000, 1, 1, 2451545},   {2000, 2, 29, 2451604},
      {2000, 3, 1, 2451605},   {2024, 2, 29, 2460370},  {2024, 3, 1, 2460371},
      {2024, 12, 31, 2460676}, {2100, 2, 28, 2488128},  {2100, 3, 1, 2488129},  // nor is 2100
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    PosixFileEngine engine;
    engine.SetDateTime(c.year, c.month, c.day, 7, 8, 9);
    EXPECT_EQ(engine.GetDayNumber(), c.dayNumber);

    PosixFileEngine back;
    back.SetDateTime(1, 1, 1, 7, 8, 9);
    back.SetDateFromDayNumber(c.dayNumber);
    EXPECT_EQ(FieldsOf(back), (Fields{c.year, c.month, c.day, 7, 8, 9}));
  }
}

TEST(FileEngineDays, EveryDayOfTwoCenturiesFollowsTheDayBefore) {
  int year = 0;
  int month = 0;
  int day = 0;
  FileEngine::DateFromDayNumber(2415020, year, month, day);
  ASSERT_EQ((std::array<int, 3>{year, month, day}), (std::array<int, 3>{1899, 12, 31}));
  for (long n = 2415021; n <= 2488435; ++n) {
    const int lastYear = year;
    const int lastMonth = month;
    const int lastDay = day;
    FileEngine::DateFromDayNumber(n, year, month, day);
    const bool nextDay = year == lastYear && month == lastMonth && day == lastDay + 1;
    const bool nextMonth = year == lastYear && month == lastMonth + 1 && day == 1 && lastDay >= 28;
    const bool nextYear = year == lastYear + 1 && month == 1 && day == 1 && lastMonth == 12 && lastDay == 31;
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << n << ": " << year << "-" << month << "-" << day;
    ASSERT_EQ(FileEngine::DayNumber(year, month, day), n);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 3 && day == 1) {
      ASSERT_EQ(lastDay, leap ? 29 : 28) << year;
    }
  }
  EXPECT_EQ((std::array<int, 3>{year, month, day}), (std::array<int, 3>{2101, 1, 1}));
}

struct UnixCase {
  Fields fields;
  long seconds;
};

TEST(FileEngineDays, SecondsSince1970HaveNoZoneAndNothingBeforeTheEpoch) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");  // must make no difference
  const std::vector<UnixCase> cases = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1969, 12, 31, 23, 59, 59}, 0},
      {{1900, 1, 1, 12, 0, 0}, 0},
      {{1970, 1, 1, 23, 59, 59}, 86399},
      {{1970, 1, 2, 0, 0, 1}, 86401},
      {{2024, 2, 29, 13, 45, 59}, 1709214359},
      {{2038, 1, 19, 3, 14, 8}, 2147483648},  // past a 32-bit count
  };
  for (const UnixCase& c : cases) {
    PosixFileEngine engine;
    engine.SetDateTime(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4], c.fields[5]);
    EXPECT_EQ(engine.GetUnixTime(), c.seconds) << testing::PrintToString(c.fields);
  }
}

// ---------------------------------------------------------------------------
// SetFromUnixTime: local clock reading in, stored (universal) time out.

struct ZoneCase {
  const char* zone;
  long localSeconds;
  Fields stored;
};

TEST(FileEngineZone, ALocalReadingIsStoredWithTheZoneBiases) {
  const char* eastern = "EST5EDT,M3.2.0,M11.1.0";
  const char* central = "CET-1CEST,M3.5.0,M10.5.0/3";
  const char* australian = "AEST-10AEDT,M10.1.0,M4.1.0/3";
  const std::vector<ZoneCase> cases = {
      {"UTC0", 1709214359, {2024, 2, 29, 13, 45, 59}},
      {"UTC0", 0, {1970, 1, 1, 0, 0, 0}},
      // A zone with a daylight rule always adds the daylight bias, winter
      // or summer: 12:00 in New York is stored as 16:00 in January too.
      {eastern, 1705320000, {2024, 1, 15, 16, 0, 0}},
      {eastern, 1721044800, {2024, 7, 15, 16, 0, 0}},
      {eastern, 1735684200, {2025, 1, 1, 2, 30, 0}},  // into the next year
      // Without a daylight rule only the bias counts.
      {"EST5", 1705320000, {2024, 1, 15, 17, 0, 0}},
      {central, 1704070800, {2023, 12, 31, 23, 0, 0}},  // back into the year before
      {central, 1721044800, {2024, 7, 15, 10, 0, 0}},
      // South of the equator January is the daylight season; the standard
      // bias is still that of standard time.
      {australian, 1705320000, {2024, 1, 15, 1, 0, 0}},
      {australian, 1721044800, {2024, 7, 15, 1, 0, 0}},
      // Just after the epoch east of Greenwich: the day before, not a negative hour.
      {central, 3600, {1969, 12, 31, 23, 0, 0}},
  };
  for (const ZoneCase& c : cases) {
    ZoneScope zone(c.zone);
    PosixFileEngine engine;
    engine.SetFromUnixTime(c.localSeconds);
    EXPECT_EQ(FieldsOf(engine), c.stored) << c.zone << " " << c.localSeconds;
  }
}

TEST(FileEngineZone, ReceivedTimeIsStampedOnTheFile) {
  // The receiver's path: offered time -> SetFromUnixTime -> ApplyTime.
  ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
  test::TempDir tmp;
  PosixFileEngine engine;
  ASSERT_EQ(engine.Open(tmp.File("R1.DAT"), "wb"), 0);
  engine.SetFromUnixTime(1705320001);  // 2024-01-15 12:00:01 on the sender's clock
  EXPECT_EQ(engine.ApplyTime(), 0);
  ASSERT_EQ(engine.Close(), 0);
  EXPECT_EQ(StatOf(tmp.File("R1.DAT")).st_mtim.tv_sec, 1705320000 + 4 * 3600);
}

// ---------------------------------------------------------------------------
// The walk over a list of file names with wildcards.

class FileEngineWalk : public ::testing::Test {
 protected:
  void TearDown() override {
    if (savedCwd_) fs::current_path(*savedCwd_);
  }
  // Creates the file (and its folders) under the root; answers its path.
  std::string Touch(const std::string& relative, std::size_t size = 1) {
    fs::create_directories(fs::path(root + "/" + relative).parent_path());
    return tmp.Write(relative, Pattern(size));
  }
  void Folder(const std::string& relative) { fs::create_directories(root + "/" + relative); }
  std::string At(const std::string& relative) const { return root + "/" + relative; }
  void EnterRoot() {
    savedCwd_ = fs::current_path();
    fs::current_path(root);
  }
  static std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  test::TempDir tmp;
  std::string root = tmp.path();
  PosixFileEngine engine;

 private:
  std::optional<fs::path> savedCwd_;
};

TEST_F(FileEngineWalk, TwoItemsGiveTheFilesOfTheFirstThenOfTheSecond) {
  Touch("A/R1.DAT");
  Touch("A/R2.DAT");
  Touch("A/NOTES.TXT");
  Touch("B/X.TXT");
  Touch("B/Y.DAT");
  Touch("B/Z.TXT");
  const std::vector<std::string> expected = {At("A/R1.DAT"), At("A/R2.DAT"), At("B/X.TXT"), At("B/Z.TXT")};
  const std::vector<std::string> lists = {
      At("A/*.DAT") + ", " + At("B/*.TXT"),
      At("A/*.DAT") + " " + Backslashed(At("B/*.TXT")),  // either separator inside an item
      Backslashed(At("A/*.DAT")) + ";" + At("B/*.TXT"),
      " ;,\t" + At("A/*.DAT") + ",;\n\r" + At("B/*.TXT") + " ,; ",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    ASSERT_EQ(engine.BeginSearch(list, false), 0);
    EXPECT_EQ(Walk(engine), expected);
    EXPECT_EQ(engine.NextFile(), 0);  // and stays at the end
  }
}

TEST_F(FileEngineWalk, ADrivePrefixNamesTheCurrentDirectory) {
  Touch("R1.DAT");
  Touch("R2.DAT");
  Touch("X.TXT");
  Touch("sub/R3.DAT");
  EnterRoot();
  ASSERT_EQ(engine.BeginSearch("A:*.DAT, b:*.TXT c:sub\\*.DAT", false), 0);
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{"R1.DAT", "R2.DAT", "X.TXT", "sub/R3.DAT"}));
}

struct PatternCase {
  const char* pattern;
  std::vector<std::string> names;
};

TEST_F(FileEngineWalk, WildcardsMatchPlainFilesCaseByCase) {
  for (const char* name : {"R1.DAT", "R2.DAT", "R10.DAT", "r3.dat", "R1.DATX", "README", "Report.v~~"}) Touch(name);
  Folder("SUB.DAT");  // a folder is never a file of the walk
  const std::vector<PatternCase> cases = {
      {"*.DAT", {"R1.DAT", "R10.DAT", "R2.DAT"}},
      {"R?.DAT", {"R1.DAT", "R2.DAT"}},
      {"*.dat", {"r3.dat"}},
      {"*.*", {"R1.DAT", "R1.DATX", "R10.DAT", "R2.DAT", "README", "Report.v~~", "r3.dat"}},
      {"*", {"R1.DAT", "R1.DATX", "R10.DAT", "R2.DAT", "README", "Report.v~~", "r3.dat"}},
      {"Report.v~~", {"Report.v~~"}},
      {"*.DA", {}},
  };
  for (const PatternCase& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& name : c.names) expected.push_back(At(name));
    ASSERT_EQ(engine.BeginSearch(At(c.pattern), false), 0);
    EXPECT_EQ(Walk(engine), expected) << c.pattern;
  }
}

TEST_F(FileEngineWalk, RecursionGivesAFoldersFilesBeforeThoseOfItsSubfolders) {
  Touch("a.DAT");
  Touch("b.DAT");
  Touch("zz.DAT");  // after the subfolders by name, yet before their files
  Touch("skip.TXT");
  Touch("SUB.DAT/f.DAT");
  Touch("sub1/c.DAT");
  Touch("sub1/x.TXT");
  Touch("sub1/deep/d.DAT");
  Touch("sub2/e.DAT");
  Folder("sub3/empty");

  ASSERT_EQ(engine.BeginSearch(At("*.DAT"), true), 0);
  EXPECT_TRUE(engine.Recursing());
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{
                              At("a.DAT"),
                              At("b.DAT"),
                              At("zz.DAT"),
                              At("SUB.DAT/f.DAT"),
                              At("sub1/c.DAT"),
                              At("sub1/deep/d.DAT"),
                              At("sub2/e.DAT"),
                          }));

  // The same list again (none given), now without recursion.
  ASSERT_EQ(engine.BeginSearch(std::nullopt, false), 0);
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{At("a.DAT"), At("b.DAT"), At("zz.DAT")}));
}

TEST_F(FileEngineWalk, RecursionStopsNineLevelsBelowTheItemsFolder) {
  std::string folder;
  std::vector<std::string> expected;
  for (int level = 0; level <= 11; ++level) {
    Touch(folder + "f.DAT");
    if (level <= PosixFileEngine::kMaxDepth) expected.push_back(At(folder + "f.DAT"));
    folder += "L" + std::to_string(level + 1) + "/";
  }
  ASSERT_EQ(engine.BeginSearch(At("*.DAT"), true), 0);
  const std::vector<std::string> names = Walk(engine);
  EXPECT_EQ(names, expected);
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.back(), At("L1/L2/L3/L4/L5/L6/L7/L8/L9/f.DAT"));
}

TEST_F(FileEngineWalk, RecursionThroughTwoItemsReturnsToTheList) {
  Touch("A/x/1.DAT");
  Touch("A/2.DAT");
  Touch("B/y/z/3.DAT");
  ASSERT_EQ(engine.BeginSearch(At("A/*.DAT") + "," + Backslashed(At("B/*.DAT")), true), 0);
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{At("A/2.DAT"), At("A/x/1.DAT"), At("B/y/z/3.DAT")}));
}

TEST_F(FileEngineWalk, SymbolicLinksToFilesCountButLinksToFoldersAreNotEntered) {
  Touch("real/f.DAT");
  Touch("g.DAT");
  fs::create_directory_symlink(At("real"), At("link"));
  fs::create_directory_symlink(root, At("real/loop"));
  fs::create_symlink(At("g.DAT"), At("h.DAT"));
  fs::create_symlink(At("gone.DAT"), At("dangling.DAT"));
  ASSERT_EQ(engine.BeginSearch(At("*.DAT"), true), 0);
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{At("g.DAT"), At("h.DAT"), At("real/f.DAT")}));
}

TEST_F(FileEngineWalk, AnEmptyListAndNoSearchGiveNothing) {
  Touch("R1.DAT");
  EXPECT_EQ(engine.NextFile(), 0);  // no search begun
  ASSERT_EQ(engine.BeginSearch("", false), 0);
  EXPECT_EQ(engine.NextFile(), 0);
  ASSERT_EQ(engine.BeginSearch(" , ; ", true), 0);
  EXPECT_EQ(engine.NextFile(), 0);
}

struct TestedNameCase {
  std::string item;
  int exists;
  std::string name;
};

TEST_F(FileEngineWalk, TheTestedNameModeTellsWhetherTheNamedFileExists) {
  Touch("R1.DAT");
  Touch("Report.v~~");
  Folder("R2.DAT");
  const std::vector<TestedNameCase> cases = {
      {At("R1.DAT"), 1, At("R1.DAT")},         {Backslashed(At("R1.DAT")), 1, At("R1.DAT")},
      {At("Report.v~~"), 1, At("Report.v~~")}, {At("r1.dat"), 0, At("r1.dat")},
      {At("R9.DAT"), 0, At("R9.DAT")},         {At("R?.DAT"), 0, At("R?.DAT")},  // taken literally, not as a wildcard
      {At("R2.DAT"), 0, At("R2.DAT")},                                           // a folder
  };
  engine.SetNameTestedFile(true);
  for (const TestedNameCase& c : cases) {
    ASSERT_EQ(engine.BeginSearch(c.item, false), 0);
    EXPECT_EQ(engine.NextFile(), c.exists) << c.item;
    EXPECT_EQ(engine.CurrentName(), c.name) << c.item;
  }

  // Each call tests the next item of the list.
  ASSERT_EQ(engine.BeginSearch(At("R9.DAT") + " " + At("R1.DAT"), false), 0);
  EXPECT_EQ(engine.NextFile(), 0);
  EXPECT_EQ(engine.NextFile(), 1);
  EXPECT_EQ(engine.CurrentName(), At("R1.DAT"));
  EXPECT_EQ(engine.NextFile(), 0);

  // Without the flag the same list walks again.
  engine.SetNameTestedFile(false);
  ASSERT_EQ(engine.BeginSearch(std::nullopt, false), 0);
  EXPECT_EQ(Walk(engine), (std::vector<std::string>{At("R1.DAT")}));
}

}  // namespace
}  // namespace kestrova
