#include "view/CsvConversion.h"

#include <filesystem>

#include "platform/TextEncoding.h"
#include "report/RecordLayout.h"
#include "view/CsvExport.h"

namespace kestrova {

CsvConversionResult CsvConversion::Run(const std::vector<std::string>& paths) {
  CsvConversionResult result;
  // Each export makes the report folder the current directory, so relative
  // paths are made full ones before the first.
  std::vector<std::string> full;
  for (const std::string& path : paths) full.push_back(std::filesystem::absolute(path).lexically_normal().string());
  for (const std::string& path : full) {
    if (!(open_ ? open_(path) : doc_.OnOpenDocument(path))) {
      ++result.failures;
      continue;
    }
    const std::string id = doc_.GetReportIdentifier();
    if (id != kIdZvkKe && id != kIdZvkUz) {
      // Data-logger records have no CSV form; what was converted stays.
      prompts_.Message(kCsvControllerOnlyText, kCsvControllerOnlyCaption, PromptIcon::Stop);
      result.stoppedAt = path;
      return result;
    }
    CsvExportResult exported = ExportCsvFile(doc_, folder_, prompts_);
    if (exported.written) {
      result.written.push_back(exported.path);
    } else {
      ++result.failures;
    }
    // The summary names the folder of the last export; an export that
    // stopped before writing answers "", and then no summary follows.
    result.folder = std::move(exported.folder);
  }
  if (!result.folder.empty()) {
    prompts_.Message(kCsvSummaryText + Utf8ToCp1252(result.folder), kCsvSummaryCaption, PromptIcon::Information);
  }
  return result;
}

}  // namespace kestrova
