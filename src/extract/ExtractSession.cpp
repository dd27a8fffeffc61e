#include "extract/ExtractSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/FileNames.h"
#include "report/FileRead.h"
#include "report/FileWrite.h"

namespace kestrova {
namespace {

// Report file times before this year are taken for a clock that was never
// set on the equipment.
constexpr int kFirstPlausibleYear = 1992;
// Suffixes " (1)" ... " (9997)" keep names of reports that exist already.
constexpr int kLastSuffix = 9997;

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

// Publishes a finished temporary file under `target` without ever replacing
// a file of that name: answers 0, -EEXIST when the name is taken, or
// another negative errno.
int PublishNoReplace(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return -EEXIST;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -errno;
  // A file system without the no-replace rename: a hard link refuses an
  // existing name just as well.
  if (::link(temporary.c_str(), target.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return 0;
  }
  return -errno;
}

// `path` from the root; as it is when the current directory cannot be read.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

}  // namespace

ExtractSession::ExtractSession(std::string sourcePath, bool interactive, ReportFolder& reportFolder, Prompts& prompts,
                               const Clock& clock, FolderNamePrompt* folderNames)
    // Messages name the download by its full path, wherever the program
    // was started.
    : source_(FullPath(sourcePath)),
      interactive_(interactive),
      reportFolder_(reportFolder),
      prompts_(prompts),
      clock_(clock),
      folderNames_(folderNames) {
  // Opening the dialog: no status yet, and the bare date and time as the
  // name of a download folder that nothing else names.
  folderName_ = DateTimeFolderName("", clock_.Now());
}

std::string ExtractSession::DateTimeFolderName(const std::string& prefix, std::time_t now) {
  const std::tm t = LocalTime(now);
  // ":" cannot stand in a folder name on the equipment's platform; "=" has
  // always taken its place.
  return Printf("%s%d-%02d-%02d  %02d=%02d=%02d", prefix.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
}

std::optional<std::string> ExtractSession::OldQuarnFolderName(const std::string& sourcePath) {
  if (sourcePath.size() < 12) return std::nullopt;
  std::string c = sourcePath.substr(sourcePath.size() - 12);
  std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return std::toupper(ch); });
  const auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(c[i])) != 0; };
  if (c[0] != 'D' || c[8] != '.' || !digit(1) || !digit(2) || !digit(3) || !digit(7) || !digit(9) || !digit(10) ||
      !digit(11)) {
    return std::nullopt;
  }
  // Month, day and hour are single characters counting on past 9 with the
  // letters (A = 10 ... Z = 35).
  const auto value = [&](std::size_t i) {
    const int code = static_cast<unsigned char>(c[i]);
    return code <= '9' ? code - 48 : code - 55;
  };
  const auto number = [&](std::size_t i) { return c[i] - '0'; };
  const int year = 1900 + 100 * number(1) + 10 * number(2) + number(3);
  return Printf("Quarn %d-%02d-%02d  %02d=%02d=%02d", year, value(4), value(5), value(6), 10 * number(7) + number(9),
                10 * number(10) + number(11));
}

int ExtractSession::FullYear(int twoDigits, int currentYear) {
  const int inCentury = currentYear % 100;
  const int century = currentYear - inCentury;
  return twoDigits <= inCentury ? century + twoDigits : century - 100 + twoDigits;
}

bool ExtractSession::Tick() {
  switch (step_) {
    case kClassify:
      Classify();
      break;
    case kOpenQuarn:
      OpenQuarn();
      break;
    case kOpenQuillet:
      OpenQuillet();
      break;
    case kExtract:
      ExtractOne();
      break;
    case kFinish:
      Finish();
      break;
    case kFailure:
      interactive_ = false;
      step_ = kFinish;
      break;
    default:
      break;
  }
  return step_ != kEnded;
}

void ExtractSession::Run() {
  while (Tick()) {
  }
}

void ExtractSession::Fail(const std::string& text, const char* caption) {
  prompts_.Message(text, caption, PromptIcon::Stop);
  failed_ = true;
  step_ = kFailure;
}

void ExtractSession::Classify() {
  const std::string lower = AsciiLowercase(source_);
  if (lower.ends_with(".dat")) {
    kind_ = DownloadKind::Quillet;
    indexPath_ = WithLastFourReplaced(source_, ".inx");
    folderName_ = DateTimeFolderName("Quillet ", clock_.Now());
  } else if (lower.ends_with(".rda")) {
    kind_ = DownloadKind::Quillet;
    indexPath_ = WithLastFourReplaced(source_, ".rin");
    if (const auto line = ReadQuilletFolderName(source_); !line) {
      folderName_ = DateTimeFolderName("Quillet ", clock_.Now());
    } else {
      const std::string name = ReplaceFileNameChars(*line);
      // An empty line, "." or ".." names no folder of its own; the reports
      // then go into the date-time folder proposed at the start.
      if (IsPlainFolderName(name)) folderName_ = name;
    }
  } else if (lower.ends_with("data.qn")) {
    kind_ = DownloadKind::Quarn;
    folderName_ = DateTimeFolderName("Quarn ", clock_.Now());
  } else {
    kind_ = DownloadKind::Quarn;
    if (const auto name = OldQuarnFolderName(source_)) folderName_ = *name;
  }
  if (interactive_ && folderNames_ != nullptr) {
    // The dialog accepts only plain names; a name that is not one would
    // lead outside the report folder and is not taken.
    std::string confirmed = folderNames_->AskFolderName(folderName_);
    if (IsPlainFolderName(confirmed)) folderName_ = std::move(confirmed);
  }
  step_ = kind_ == DownloadKind::Quillet ? kOpenQuillet : kOpenQuarn;
}

void ExtractSession::OpenQuarn() {
  if (const int status = data_.Open(source_); status != 0) {
    Fail("Could not open data file '" + Utf8ToCp1252(source_) + "'.\n" + ReadFailureReason(status));
    return;
  }
  auto header = ReadQuarnHeader(data_, source_, prompts_);
  if (!header) {
    failed_ = true;
    step_ = kFailure;
    return;
  }
  std::copy(header->identification.begin(), header->identification.end(), identification_.begin());
  jobLabel_ = header->jobLabel;
  recordCount_ = header->recordCount;
  boundaries_ = std::move(header->boundaries);
  step_ = kExtract;
}

void ExtractSession::OpenQuillet() {
  ReadOnlyFile index;
  if (const int status = index.Open(indexPath_); status != 0) {
    Fail("Could not open index file '" + Utf8ToCp1252(indexPath_) + "'.\n" + ReadFailureReason(status));
    return;
  }
  jobLabel_ = "Quillet job ";
  const auto entries = ReadQuilletIndexFile(index, indexPath_, prompts_);
  index.Close();
  if (!entries) {
    // The index refused: the dialog ends at once.
    failed_ = true;
    step_ = kEnded;
    return;
  }
  const IdentificationBlock version = ReadQuilletVersion(source_);
  std::copy(version.begin(), version.end(), identification_.begin());
  if (const int status = data_.Open(source_); status != 0) {
    Fail("Could not open data file '" + Utf8ToCp1252(source_) + "'.\n" + ReadFailureReason(status));
    return;
  }
  recordCount_ = entries->offsets.size();
  boundaries_.assign(entries->offsets.begin(), entries->offsets.end());
  boundaries_.push_back(data_.Size());  // the last record ends at the end of the file
  step_ = kExtract;
}

bool ExtractSession::CutRecord(std::size_t k, std::vector<std::uint8_t>& record) {
  const std::uint64_t start = boundaries_[k];
  const std::uint64_t end = boundaries_[k + 1];
  // Boundaries that go backwards or past the end of the file describe no
  // record: refused, never read outside the file or allocated by their word.
  if (start > end || end > data_.Size()) {
    Fail(Printf("Record %zu of '%s' lies outside the data file (bytes %llu to %llu of %llu).", k + 1,
                Utf8ToCp1252(source_).c_str(), static_cast<unsigned long long>(start),
                static_cast<unsigned long long>(end), static_cast<unsigned long long>(data_.Size())));
    return false;
  }
  const std::uint64_t size = end - start;
  try {
    record.reserve(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    Fail(Printf("Unable to allocate %lu bytes for report storage!", static_cast<unsigned long>(size)), "Fatal Error");
    return false;
  }
  if (const int status = data_.ReadAt(start, static_cast<std::size_t>(size), record);
      status != 0 || record.size() != size) {
    Fail("Could not read record " + std::to_string(k + 1) + " of '" + Utf8ToCp1252(source_) +
         "': " + std::strerror(status != 0 ? -status : EIO));
    return false;
  }
  return true;
}

std::time_t ExtractSession::TimeStampOf(const DownloadRecordHead& head) {
  const std::time_t now = clock_.Now();
  const int year = FullYear(head.year, LocalTime(now).tm_year + 1900);
  if (year < kFirstPlausibleYear) {
    prompts_.Message(Printf("Invalid year in time stamp: %d.  Using current system time.", year),
                     "Extracting File Date...");
    return now;
  }
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = head.month - 1;
  t.tm_mday = head.day;
  t.tm_hour = head.hour;
  t.tm_min = head.minute;
  t.tm_sec = head.second;
  t.tm_isdst = -1;  // daylight saving as the zone's rules have it on that date
  const std::time_t stamp = std::mktime(&t);
  return stamp == static_cast<std::time_t>(-1) ? now : stamp;
}

bool ExtractSession::PrepareFolder() {
  if (!folderPath_.empty()) return true;
  // The report folder is looked up once per extraction rather than once per
  // record: the answer cannot change in between, and each lookup rewrites
  // the setting.
  const std::string root = reportFolder_.EnsureReportFolder("");
  if (root.empty()) {
    Fail("Could not get application report folder name.");
    return false;
  }
  const std::string path = root + Cp1252ToUtf8(folderName_) + "/";
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int error = errno;
    struct stat info {};
    if (error != EEXIST || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      Fail(Printf("Could not create folder %s to save reports.  Error code %d", Utf8ToCp1252(path).c_str(),
                  error == EEXIST ? ENOTDIR : error));
      return false;
    }
  }
  folderPath_ = path;
  return true;
}

bool ExtractSession::WriteReport(const std::string& baseName, const std::vector<std::uint8_t>& record,
                                 std::time_t stamp) {
  const std::string first = folderPath_ + baseName + ".wdx";
  // The report is written under a hidden temporary name and published only
  // when complete, so that a full disk or a crash never leaves a cut-off
  // file that looks like a report.
  std::string temporary = folderPath_ + ".kestrova-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    const int error = errno;
    Fail("Could not open output file " + Utf8ToCp1252(first) + ": " + std::strerror(error) + "." + NotTriedText());
    return false;
  }
  int status = WriteAllToFd(fd, identification_);
  if (status == 0) status = WriteAllToFd(fd, record);
  if (status == 0 && ::fchmod(fd, 0644) != 0) status = -errno;
  // Linux keeps no settable creation time; the last-write time carries the
  // joint's moment (and the access time, which nothing else sets).
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  if (status == 0 && ::futimens(fd, times) != 0) status = -errno;
  if (::close(fd) != 0 && status == 0) status = -errno;
  if (status != 0) {
    ::unlink(temporary.c_str());
    Fail("Could not write output file " + Utf8ToCp1252(first) + ": " + std::strerror(-status) +
         ". The report was not kept." + NotTriedText());
    return false;
  }
  for (int suffix = 0; suffix <= kLastSuffix; ++suffix) {
    const std::string target = suffix == 0 ? first : folderPath_ + baseName + Printf(" (%d)", suffix) + ".wdx";
    status = PublishNoReplace(temporary, target);
    if (status == -EEXIST) continue;
    if (status != 0) break;
    status_ = target;
    written_.push_back(target);
    return true;
  }
  ::unlink(temporary.c_str());
  if (status == -EEXIST) {
    Fail("No free name for output file " + Utf8ToCp1252(first) + ": every name up to \" (9997)\" is taken." +
         NotTriedText());
  } else {
    Fail("Could not open output file " + Utf8ToCp1252(first) + ": " + std::strerror(-status) + "." + NotTriedText());
  }
  return false;
}

std::string ExtractSession::NotTriedText() const {
  // Written while the record of index written_.size() is being written.
  const std::size_t after = recordCount_ - std::min(recordCount_, written_.size() + 1);
  if (after == 0) return {};
  return Printf(" %zu record%s after it %s not tried.", after, after == 1 ? "" : "s", after == 1 ? "was" : "were");
}

void ExtractSession::ExtractOne() {
  const std::size_t k = written_.size();
  if (k >= recordCount_) {
    step_ = kFinish;
    return;
  }
  std::vector<std::uint8_t> record;
  if (!CutRecord(k, record)) return;
  const DownloadRecordHead head = ReadRecordHead(record, kind_);
  const std::time_t stamp = TimeStampOf(head);
  const std::string base = ReplaceFileNameChars(Printf("%04zu ", k + 1) + jobLabel_ + head.jobNumber + " joint " +
                                                Printf("%d", head.jointNumber) + " by " + head.employee);
  if (!PrepareFolder()) return;
  WriteReport(Cp1252ToUtf8(base), record, stamp);
}

void ExtractSession::Finish() {
  data_.Close();
  if (interactive_) {
    const std::size_t count = written_.size();
    const std::string folder =
        folderPath_.empty() ? reportFolder_.StoredReportFolder() + Cp1252ToUtf8(folderName_) + "/" : folderPath_;
    prompts_.Message(
        Printf("%zu report%s extracted in folder %s", count, count > 1 ? "s" : "", Utf8ToCp1252(folder).c_str()));
  }
  step_ = kEnded;
}

}  // namespace kestrova
