#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// CSV export of a machine-controller joint report: one file per report
// with a header row and a value row, for spreadsheets. All texts are
// Windows-1252 bytes like the record; folder paths are UTF-8, as Linux
// file names are, and end with "/".

// The items of the two rows of the loaded record, in column order, without
// quoting, and the file name (Windows-1252, the job number already made
// safe as a file name component). An item whose field lies past the end of
// a record cut short is empty, so that every column keeps its place.
struct CsvRows {
  std::string fileName;
  std::vector<std::string> header;
  std::vector<std::string> values;
};
// Each text field is read up to its NUL and at most to the byte before its
// terminator position, so the texts are those of the report, whose builder
// zeroes the terminators in the record; the export itself writes nothing
// into the record.
CsvRows BuildCsvRows(const CKestrovaDoc& doc);

// One value as a CSV item: quoted as RFC 4180 writes it (in double quotes,
// inner quotes doubled) when it holds a comma, CR or LF or begins with a
// double quote; otherwise exactly as it is, so that a pipe size such as
// 4"  DR 11 reaches the spreadsheet unchanged.
std::string CsvItem(std::string_view value);
// The items, each followed by a comma (the last one too), then CR LF.
std::string CsvLine(const std::vector<std::string>& items);

struct CsvExportResult {
  std::string folder;  // the CSV folder; empty when it stopped before writing
  std::string path;    // the CSV file (UTF-8), also when writing it failed
  bool written = false;
};
// The "CSV" folder of the report folder for a run of exports. It is made
// sure of at the first export and kept for the rest of the run: neither
// folder can change in between, and making sure of them costs more than
// writing a small file. A failure is shown and tried again at the next
// export, so that each report that cannot be written says so.
class CsvFolder {
 public:
  CsvFolder(ReportFolder& folder, Prompts& prompts) : folder_(folder), prompts_(prompts) {}

  // The folder, ending with "/"; "" after the failure was shown.
  const std::string& Resolve();

 private:
  ReportFolder& folder_;
  Prompts& prompts_;
  std::string csvFolder_;
};

// Empties the report lines, makes sure of the CSV folder, and writes the CSV
// file of the loaded record completely or not at all (a temporary file in
// the same folder renamed over the target, so an existing file of that name
// is replaced). Every failure is shown through prompts.
CsvExportResult ExportCsvFile(CKestrovaDoc& doc, CsvFolder& target, Prompts& prompts);
// One export on its own: the report folder is made sure of for it alone.
CsvExportResult ExportCsvFile(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts);
// The document's export: the CSV folder, or "" when it stopped before
// writing (also when the file itself could not be written, the folder is
// answered).
std::string ExportCsv(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts);

inline constexpr const char* kCsvFolderName = "CSV";
inline constexpr const char* kNoReportFolderText = "Could not get application report folder name.";
inline constexpr const char* kCsvOpenFailedText = "Could not open CSV file ";

}  // namespace kestrova
