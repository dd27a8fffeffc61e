#include "view/SampleCsv.h"

#include <cstring>
#include <vector>

#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/FileNames.h"
#include "report/FileWrite.h"
#include "report/JointRecord.h"
#include "report/PressureUnits.h"
#include "report/RecordLayout.h"
#include "report/ValueFormat.h"
#include "view/CsvExport.h"

namespace kestrova {
namespace {

std::string PressureText(int psi, int unit) {
  // A sample may be below zero (the gauge while the carriage is open), so
  // the report's "-----" for negative fields does not apply here.
  // Whole psi print as "%d" would: every int is exact in a double.
  const PressureUnitInfo& shown = PressureUnitOrPsi(unit);
  return Printf("%.*f", shown.decimals, psi * static_cast<double>(shown.FromPsiSingle()));
}

}  // namespace

bool HasSampleSeries(const CKestrovaDoc& doc) {
  const std::string identifier = doc.GetReportIdentifier();
  return doc.IsLoaded() && IsKnownIdentifier(identifier) && FamilyOf(identifier) != ReportFamily::Controller;
}

std::string SampleCsvText(const CKestrovaDoc& doc, int pressureUnit) {
  std::string text = std::string("Time (s),Pressure (") + PressureUnitName(pressureUnit) + ")\r\n";
  for (std::uint32_t i = 0; i < doc.m_nSampleCount; ++i) {
    const CKestrovaDoc::Sample sample = doc.GetSample(i);
    text += Printf("%u.%u,", sample.time / 10, sample.time % 10);
    text += PressureText(sample.pressure, pressureUnit);
    text += "\r\n";
  }
  return text;
}

std::string SampleCsvFileName(const CKestrovaDoc& doc) {
  const auto record = ReadJointRecord(doc.Record());
  const JointDate date = record && record->date ? *record->date : JointDate{};
  const std::string job = record && record->jobNumber ? ReplaceFileNameChars(*record->jobNumber) : std::string();
  const int joint = record && record->jointNumber ? *record->jointNumber : 0;
  const bool dayFirst = doc.Formatter().DayFirst();
  return Cp1252ToUtf8(Printf("Job %s Joint %d %02d-%02d-%02d  %02d-%02d-%02d samples.csv", job.c_str(), joint,
                             dayFirst ? date.day : date.month, dayFirst ? date.month : date.day, date.year, date.hour,
                             date.minute, date.second));
}

SampleCsvResult ExportSampleCsv(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts) {
  SampleCsvResult result;
  if (!HasSampleSeries(doc)) {
    prompts.Message(kSampleCsvLoggerOnlyText + Utf8ToCp1252(doc.m_strPathName), kSampleCsvCaption, PromptIcon::Stop);
    return result;
  }
  const std::string reportFolder = folder.EnsureReportFolder("");
  if (reportFolder.empty()) {
    prompts.Message(kNoReportFolderText, kSampleCsvCaption, PromptIcon::Stop);
    return result;
  }
  const std::string csvFolder = reportFolder + kCsvFolderName + "/";
  if (const int status = CreateFolders(csvFolder); status != 0) {
    prompts.Message(Printf("Could not create folder %s to save CSV reports.  Error code %d",
                           Utf8ToCp1252(csvFolder).c_str(), -status),
                    kSampleCsvCaption, PromptIcon::Stop);
    return result;
  }
  result.path = csvFolder + SampleCsvFileName(doc);
  const std::string text = SampleCsvText(doc, doc.m_nPressureUnit);
  if (const int status = WriteWholeFile(result.path, std::vector<std::uint8_t>(text.begin(), text.end()));
      status != 0) {
    prompts.Message(kCsvOpenFailedText + Utf8ToCp1252(result.path) + ": " + std::strerror(-status) + ".",
                    kSampleCsvCaption, PromptIcon::Stop);
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace kestrova
