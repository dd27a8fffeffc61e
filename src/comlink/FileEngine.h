#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Status codes of the file engine: negative, 0 meaning success. They can end
// up in a transfer's error and are shown to the user as numbers, so the
// values are fixed.
namespace fileerr {
inline constexpr int kAlreadyOpen = -950;  // Open while a file is open
inline constexpr int kOpenFailed = -951;
inline constexpr int kCloseFailed = -952;
inline constexpr int kNotOpen = -953;  // no file is open
inline constexpr int kSeekFailed = -954;
inline constexpr int kTellFailed = -955;
inline constexpr int kNoMemory = -956;
}  // namespace fileerr

// Julian day number of 1 January 1970, the first day of Unix time.
inline constexpr long kUnixEpochDayNumber = 2440588;

// The only way a transfer touches the disk: one file at a time, opened by
// name and mode; its last-write time; size and time of a named file; the
// conversions between calendar dates, day numbers and seconds since 1970;
// and the walk over a list of file names with wildcards.
//
// Errors are negative codes (fileerr), never exceptions. Reads and writes
// answer the count actually moved; the caller compares it with the count
// asked.
class FileEngine {
 public:
  FileEngine() = default;
  virtual ~FileEngine() = default;
  FileEngine(const FileEngine&) = delete;
  FileEngine& operator=(const FileEngine&) = delete;

  // Starts a walk over `list` (items separated by white space, commas or
  // semicolons, or enclosed in double quotes; std::nullopt walks the
  // previous list again). Forgets the
  // current name. 0 or kNoMemory.
  virtual int BeginSearch(std::optional<std::string_view> list, bool recurse) = 0;
  // 0, kAlreadyOpen (the open file stays open) or kOpenFailed. The modes
  // used are "rb" (send), "wb" (receive a new or replaced file) and "ab"
  // (continue a file from its end).
  virtual int Open(const std::string& name, std::string_view mode) = 0;
  virtual int Close() = 0;                        // 0, kCloseFailed or kNotOpen
  virtual int Seek(long offset, int origin) = 0;  // origin 0 start, 1 current, 2 end
  virtual long Tell() = 0;                        // offset, kNotOpen or kTellFailed
  // Stamps the open file's last-write time from the six date fields.
  virtual int ApplyTime() = 0;
  // The six date fields from the current name's modification time, in
  // local time.
  virtual int LoadFileTime() = 0;
  // The current name's size, queried once and then cached (ForgetSize).
  virtual long GetFileSize() = 0;
  // 1 with CurrentName() set to the next file of the walk, or 0 when there
  // are no more. With the name-the-tested-file flag set it instead tells
  // whether the next item of the list names an existing file.
  virtual int NextFile() = 0;
  virtual long WriteBytes(std::span<const std::uint8_t> bytes) = 0;
  virtual long ReadBytes(std::span<std::uint8_t> buffer) = 0;
  virtual int WriteOneByte(std::uint8_t byte) = 0;
  virtual int ReadOneByte(std::uint8_t& byte) = 0;
  virtual int Flush() = 0;

  virtual void ForgetSize() { cachedSize_ = -1; }
  virtual const std::string& CurrentName() const { return currentName_; }
  // Takes `seconds` as a local clock reading and stores the matching
  // universal time in the six fields (see the .cpp for the zone rule).
  virtual void SetFromUnixTime(long seconds);
  // Sets year, month and day; the time of day stays.
  virtual void SetDateFromDayNumber(long dayNumber);
  // Seconds since 1970 of the six fields, without any zone correction;
  // 0 for any date before 1 January 1970.
  virtual long GetUnixTime() const;
  virtual long GetDayNumber() const;
  virtual void SetDateTime(int year, int month, int day, int hour, int minute, int second);
  virtual void GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

  // --- The folder names are resolved in, and making written files last.
  // Relative names - opened, tested, walked - are taken under `folder`
  // instead of the process's current directory ("" is the current
  // directory again). Names answered by the walk stay relative to it.
  void SetBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }
  const std::string& BaseFolder() const { return baseFolder_; }
  // Puts the named files (names as given to Open), and the folders that
  // hold them, on the disk for good: 0, or a negative errno for the first
  // that could not be. Written files are synced together, once, instead
  // of one by one as each closes. The base has no disk and answers 0.
  virtual int SyncFiles(const std::vector<std::string>& /*names*/) { return 0; }

  // Set by the receiver only around its test whether a local file exists.
  void SetNameTestedFile(bool on) { nameTestedFile_ = on; }
  bool NameTestedFile() const { return nameTestedFile_; }
  bool Recursing() const { return recurse_; }

  // Julian day number of a Gregorian date and its inverse (Fliegel and
  // Van Flandern's integer algorithm).
  static long DayNumber(int year, int month, int day);
  static void DateFromDayNumber(long dayNumber, int& year, int& month, int& day);

 protected:
  // `name` as the system is to see it: under the base folder unless it is
  // absolute.
  std::string Resolved(const std::string& name) const;

  int year_ = 1970;  // with century
  int month_ = 1;    // 1..12
  int day_ = 1;      // 1..31
  int hour_ = 0;
  int minute_ = 0;
  int second_ = 0;
  long cachedSize_ = -1;  // -1: none cached
  bool recurse_ = false;
  bool nameTestedFile_ = false;
  // A copy of the list given to BeginSearch, so that the caller's text may
  // go away while the walk runs.
  std::string fileList_;
  std::string currentName_;
  std::string baseFolder_;
};

}  // namespace kestrova
