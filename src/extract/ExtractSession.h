#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "extract/DownloadFormats.h"
#include "extract/FolderNameDialog.h"
#include "extract/ReadOnlyFile.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The extraction of one downloaded file into report files: the model of the
// "Extract Joint Report" dialog. The dialog calls Tick() from its 50 ms
// timer, one step (and at most one record) per tick, so that it keeps
// painting; the command line calls it in a loop without waiting.
//
// Steps: classify (0), open the request protocol's file (10) or the data
// logger's set (100), extract one record per tick (101), finish (102). A
// failure shows its message, clears the interactive flag and finishes on
// the next tick, without the summary.
class ExtractSession {
 public:
  enum Step : int {
    kClassify = 0,
    kOpenQuarn = 10,
    kOpenQuillet = 100,
    kExtract = 101,
    kFinish = 102,
    kFailure = 103,
    kEnded = -1,
  };

  // interactive: ask for the folder name (through folderNames) and show the
  // summary; otherwise neither. Messages of failures always appear.
  ExtractSession(std::string sourcePath, bool interactive, ReportFolder& reportFolder, Prompts& prompts,
                 const Clock& clock, FolderNamePrompt* folderNames = nullptr);

  // One step. Answers whether the timer is to run again.
  bool Tick();
  // Runs the steps until the end, without pacing.
  void Run();

  bool Ended() const { return step_ == kEnded; }
  int CurrentStep() const { return step_; }
  bool Failed() const { return failed_; }
  std::size_t RecordsDone() const { return written_.size(); }
  std::size_t RecordCount() const { return recordCount_; }
  // The full path of the report file written last: the dialog's one text.
  const std::string& StatusText() const { return status_; }
  const std::vector<std::string>& WrittenPaths() const { return written_; }
  const std::string& FolderName() const { return folderName_; }  // Windows-1252
  const std::string& FolderPath() const { return folderPath_; }  // UTF-8, ends with "/"
  DownloadKind Kind() const { return kind_; }

  // The names proposed for download folders (Windows-1252).
  static std::string DateTimeFolderName(const std::string& prefix, std::time_t now);
  static std::optional<std::string> OldQuarnFolderName(const std::string& sourcePath);
  // The year of a two-digit year, by the century of the current year.
  static int FullYear(int twoDigits, int currentYear);

 private:
  void Classify();
  void OpenQuarn();
  void OpenQuillet();
  void ExtractOne();
  void Finish();
  void Fail(const std::string& text, const char* caption = kExtractionCaption);
  bool PrepareFolder();
  bool CutRecord(std::size_t k, std::vector<std::uint8_t>& record);
  std::time_t TimeStampOf(const DownloadRecordHead& head);
  bool WriteReport(const std::string& baseName, const std::vector<std::uint8_t>& record, std::time_t stamp);
  // After a report that could not be written, the extraction stops: how
  // many records after it were not tried (" N records after it were not
  // tried."), or nothing when it was the last.
  std::string NotTriedText() const;

  std::string source_;
  std::string indexPath_;
  bool interactive_;
  ReportFolder& reportFolder_;
  Prompts& prompts_;
  const Clock& clock_;
  FolderNamePrompt* folderNames_;

  int step_ = kClassify;
  bool failed_ = false;
  DownloadKind kind_ = DownloadKind::Quarn;
  ReadOnlyFile data_;
  std::size_t recordCount_ = 0;
  std::vector<std::uint64_t> boundaries_;  // recordCount_ + 1 offsets in the data file
  std::array<std::uint8_t, kReportHeadSize> identification_{};
  std::string jobLabel_;
  std::string folderName_;
  std::string folderPath_;
  std::string status_;
  std::vector<std::string> written_;
};

}  // namespace kestrova
