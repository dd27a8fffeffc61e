#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The command "Convert WDX to CSV..." after the user has chosen the report
// files: each is opened as the current document and exported; the first
// report that is not a machine-controller report stops the command (the
// files converted before it stay converted) and no summary follows.
struct CsvConversionResult {
  std::vector<std::string> written;  // the CSV files written, in order (UTF-8 paths)
  std::string folder;                // the last export's answer; the summary names it
  std::string stoppedAt;             // the report that stopped the command, or ""
  std::size_t failures = 0;          // files that could not be opened or written
};

class CsvConversion {
 public:
  // Opens a report as the current document; true when it loaded. The
  // desktop passes the application's open, which also puts the report at
  // the head of the recent files; without one the document loads it.
  using OpenReport = std::function<bool(const std::string& path)>;

  CsvConversion(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts, OpenReport open = {})
      : doc_(doc), folder_(folder), prompts_(prompts), open_(std::move(open)) {}

  // Runs over the chosen paths in the order of the selection. A file that
  // cannot be opened is skipped (the document has said why); it changes
  // nothing of what the summary names.
  CsvConversionResult Run(const std::vector<std::string>& paths);

 private:
  CKestrovaDoc& doc_;
  ReportFolder& folder_;
  Prompts& prompts_;
  OpenReport open_;
};

inline constexpr const char* kCsvSelectTitle = "Select WDX Reports to Convert to CSV...";
inline constexpr const char* kCsvControllerOnlyText = "Praxon and Thulex joint reports only!";
inline constexpr const char* kCsvControllerOnlyCaption = "Convert WDX to CSV...";
inline constexpr const char* kCsvSummaryText = "Converted files were placed in ";
inline constexpr const char* kCsvSummaryCaption = "WDX to CSV Conversion";

}  // namespace kestrova
