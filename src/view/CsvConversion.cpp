#include "view/CsvConversion.h"

#include "platform/TextEncoding.h"
#include "report/RecordLayout.h"
#include "view/CsvExport.h"

namespace kestrova {

CsvConversionResult CsvConversion::Run(const std::vector<std::string>& paths) {
  CsvConversionResult result;
  CsvFolder target(folder_, prompts_);
  for (const std::string& path : paths) {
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
    CsvExportResult exported = ExportCsvFile(doc_, target, prompts_);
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
