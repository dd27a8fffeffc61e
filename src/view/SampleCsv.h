#pragma once

#include <string>

#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The sample series of a data-logger report as a CSV file: a header row
// "Time (s),Pressure (UNIT)", then one row a sample of the document's
// prepared series, lines ending CR LF, UTF-8. Time is in seconds to a
// tenth (the series counts tenths); pressure is in the chosen unit: psi
// whole, as the equipment records it, bar and kg/cm² to a tenth, with the
// factors and the decimals the report shows those units with.

// Whether the loaded report has a sample series to write: a data logger.
bool HasSampleSeries(const CKestrovaDoc& doc);

// The CSV text of the loaded report's series in pressureUnit.
std::string SampleCsvText(const CKestrovaDoc& doc, int pressureUnit);

// The file name: as the controller CSV's (job made safe for a file name,
// joint number, date in the chosen order, time), ending " samples.csv"; UTF-8.
std::string SampleCsvFileName(const CKestrovaDoc& doc);

struct SampleCsvResult {
  std::string path;  // UTF-8; set once the name is known, also when writing failed
  bool written = false;
};
// Writes the loaded report's series into the report folder's CSV folder,
// in the document's pressure unit. A report without a series (a machine
// controller) is refused; every failure is shown through prompts.
SampleCsvResult ExportSampleCsv(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts);

inline constexpr const char* kSampleCsvCaption = "Sample Series CSV";
inline constexpr const char* kSampleCsvLoggerOnlyText =
    "Only data-logger reports have a sample series; a machine-controller report is exported by csv without --samples: ";

}  // namespace kestrova
