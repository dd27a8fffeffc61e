#include "view/CsvExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/FieldReader.h"
#include "report/FileNames.h"
#include "report/FileWrite.h"
#include "report/JointStatus.h"
#include "report/RecordLayout.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

constexpr const char* kSimulationMark = "    *Simulation*";

// The formatters pad their numbers for the report's columns; a spreadsheet
// cell wants the bare text.
std::string Strip(const std::string& text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Pairs each header with the value read for it; a value for which any
// field lay past the end of the record becomes an empty item.
class Columns {
 public:
  Columns(FieldReader& fields, CsvRows& rows) : fields_(fields), rows_(rows) {}

  void Add(const char* header, std::string value, bool missing = false) {
    missing = fields_.TakeMissing() || missing;
    rows_.header.emplace_back(header);
    rows_.values.push_back(missing ? std::string() : std::move(value));
  }

 private:
  FieldReader& fields_;
  CsvRows& rows_;
};

// Answers 0 or an errno. The bytes go to a temporary file in the target's
// folder, which is then renamed over the target: a reader of the folder
// sees the old file or the whole new one, never a part.
int WriteFileWhole(const std::string& folder, const std::string& name, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary =
        Printf("%s.%s.%ld.%u.tmp", folder.c_str(), name.c_str(), static_cast<long>(::getpid()), counter.fetch_add(1));
    // 0666 so that the umask gives the file the permissions of any other.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int error = -WriteAllToFd(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (::close(fd) != 0 && error == 0) error = errno;
  const std::string target = folder + name;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

CsvRows BuildCsvRows(const CKestrovaDoc& doc) {
  const ZvkLayout& layout = ZvkLayoutFor(doc.GetReportIdentifier());
  const ValueFormatter format = doc.Formatter();
  FieldReader f(doc.Record());
  const std::size_t T = layout.targetBlock;
  const std::size_t A = layout.actualBlock;

  CsvRows rows;
  {
    const int month = f.S8(head::kMonth);
    const int day = f.S8(head::kMonth + 1);
    const int year = f.S8(head::kMonth + 2);
    const int hour = f.S8(head::kMonth + 3);
    const int minute = f.S8(head::kMonth + 4);
    const int second = f.S8(head::kMonth + 5);
    const int joint = f.S16(head::kJointNumber);
    // The job number is any text the operator typed; "/" in it must not
    // reach the file system as a separator.
    const std::string job = ReplaceFileNameChars(f.Text(head::kJobNumber));
    f.TakeMissing();  // a record cut short still gets a file: its values that exist, zeros for the rest
    rows.fileName =
        Printf("Job %s Joint %d %02d-%02d-%02d  %02d-%02d-%02d.csv", job.c_str(), joint,
               format.DayFirst() ? day : month, format.DayFirst() ? month : day, year, hour, minute, second);
  }

  Columns c(f, rows);
  const auto temperature = [&format](int fahrenheit) { return Strip(format.FormatTemperature(fahrenheit)); };
  const auto pressure = [&format](int psi) { return Strip(format.FormatPressure(psi)); };
  const auto duration = [](int seconds) { return Strip(ValueFormatter::FormatDuration(seconds)); };
  const auto displacement = [](int tenths) { return Strip(ValueFormatter::FormatTenths(tenths, true)); };
  const auto calibrationDate = [&](std::size_t at) {
    return format.FormatCalibrationDate(f.U16(at + equipment::kCalMonth), f.U16(at + equipment::kCalDay),
                                        f.U16(at + equipment::kCalYear));
  };
  const auto serial = [&](std::size_t at) {
    return f.Text(at + equipment::kSerial, equipment::kSerialTerminator - equipment::kSerial);
  };

  c.Add("Date and Time", format.FormatDateTime(f.S8(head::kMonth), f.S8(head::kMonth + 1), f.S8(head::kMonth + 2),
                                               f.S8(head::kMonth + 3), f.S8(head::kMonth + 4), f.S8(head::kMonth + 5)));
  c.Add("Joint Number", Printf("%d", f.S16(head::kJointNumber)));
  c.Add("Job Number", f.Text(head::kJobNumber));
  c.Add("Employee No.", f.Text(head::kEmployee));
  c.Add("Passport No.", f.Text(layout.passport, kPassportChars));
  c.Add("Machine ID", f.Text(head::kMachineId));
  // The equipment writes the sign ² as 0xFD; only the shown text changes.
  c.Add("Machine Model", ValueFormatter::ReplaceChar(f.Text(head::kMachineModel), '\xFD', '\xB2'));
  {
    const auto area = format.FormatPistonArea(f.F32(head::kPistonArea));
    c.Add("Piston Area", Printf("%0.2f %s", area.number, area.unit.c_str()));
  }
  c.Add("Fusion Spec", f.Text(head::kFusionSpec));
  {
    const std::string size = f.Text(head::kPipeSize);
    const std::string sizeUnit = f.Text(head::kPipeSizeUnit);
    const std::string wallDesignation = f.Text(head::kWallDesignation);
    c.Add("Pipe Size", ValueFormatter::FormatPipeSize(size, sizeUnit, wallDesignation, f.Text(head::kWallValue)));
  }
  {
    const int status = f.U8(layout.status);
    // Shared with the report text, so that both name a status alike (also
    // the codes that the controllers do not define).
    c.Add("Joint Status", JointStatusText(status) + ((status & 0x80) != 0 ? kSimulationMark : ""));
  }
  if (layout.uz) {
    c.Add("Trimming Time", duration(f.S16(layout.trimmingTime)));
    c.Add("Total Trimmed", Printf("%.1f mm", f.S16(layout.totalTrimmed) * 0.0254));
  }
  c.Add("Heater Temp. (Target)", temperature(f.S16(T + target::kHeaterTemperature)));
  c.Add("Heater Temp. (Actual)", temperature(f.S16(A + actual::kHeaterTemperature)));
  {
    // A negative target heat value is a heat displacement, and the actual
    // value beside it is one too.
    const int targetHeat = f.S16(T + target::kHeatTime);
    const bool heatMissing = f.TakeMissing();
    if (!heatMissing && targetHeat < 0) {
      c.Add("Heat Displ. (Target)", displacement(targetHeat));
      c.Add("Heat Displ. (Actual)", displacement(f.S16(A + actual::kHeatTime)));
    } else {
      c.Add("Heat Time (Target)", duration(targetHeat), heatMissing);
      c.Add("Heat Time (Actual)", duration(f.S16(A + actual::kHeatTime)));
    }
  }
  c.Add("Heat Pressure (Target)", pressure(f.S16(T + target::kHeatPressure)));
  c.Add("Heat Pressure (Actual)", pressure(f.S16(A + actual::kHeatPressure)));
  c.Add("Soak Time (Target)", duration(f.S16(T + target::kSoakTime)));
  c.Add("Soak Time (Actual)", duration(f.S16(A + actual::kSoakTime)));
  c.Add("Soak Pressure (Target)", pressure(f.S16(T + target::kSoakPressure)));
  c.Add("Soak Pressure (Actual)", pressure(f.S16(A + actual::kSoakPressure)));
  c.Add("Open/Close (Target)", duration(f.S8(T + target::kOpenClose)));
  c.Add("Open/Close (Actual)", duration(f.S8(A + actual::kOpenClose)));
  c.Add("Fuse Time (Target)", duration(f.S16(T + target::kFuseTime)));
  c.Add("Fuse Time (Actual)", duration(f.S16(A + actual::kFuseTime)));
  c.Add("Fuse Pressure (Target)", pressure(f.S16(T + target::kFusePressure)));
  c.Add("Fuse Pressure (Actual)", pressure(f.S16(A + actual::kFusePressure)));
  c.Add("Cool Time (Target)", duration(f.S16(T + target::kCoolTime)));
  c.Add("Cool Time (Actual)", duration(f.S16(A + actual::kCoolTime)));
  c.Add("Cool Pressure (Target)", pressure(f.S16(T + target::kCoolPressure)));
  c.Add("Cool Pressure (Actual)", pressure(f.S16(A + actual::kCoolPressure)));
  c.Add("Drag Pressure", pressure(f.S16(A + actual::kDrag)));
  {
    // 100 °F or less: the controller had no probe reading.
    const int probe = f.S16(layout.externalProbe);
    c.Add("Ext. Probe", probe <= 100 ? std::string("---") : temperature(probe));
  }
  if (!layout.uz) return rows;

  c.Add("Total Weld Time", duration(f.S16(layout.totalWeldTime)));
  c.Add("Carriage Serial No.", serial(layout.carriage));
  c.Add("Carriage Cal Date", calibrationDate(layout.carriage));
  c.Add("Control Box Serial No.", serial(layout.controlBox));
  c.Add("Control Box Cal Date", calibrationDate(layout.controlBox));
  c.Add("HPU", serial(layout.hpu));
  c.Add("HPU Cal Date", calibrationDate(layout.hpu));
  return rows;
}

std::string CsvItem(std::string_view value) {
  const bool quote = value.find_first_of(",\r\n") != std::string_view::npos || value.starts_with('"');
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvLine(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) {
    line += CsvItem(item);
    line += ',';
  }
  line += "\r\n";
  return line;
}

CsvExportResult ExportCsvFile(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts) {
  // The page of the current report stays blank until a report is opened again.
  doc.m_reportLines.clear();
  CsvExportResult result;
  if (!doc.IsLoaded()) return result;
  const CsvRows rows = BuildCsvRows(doc);

  const std::string reportFolder = folder.EnsureReportFolder("");
  if (reportFolder.empty()) {
    prompts.Message(kNoReportFolderText, {}, PromptIcon::Stop);
    return result;
  }
  const std::string csvFolder = reportFolder + kCsvFolderName + "/";
  // The report folder exists by now, so only the last folder is new; a
  // file in its place is a failure, not an existing folder.
  if (const int status = CreateFolders(csvFolder); status != 0) {
    prompts.Message(Printf("Could not create folder %s to save CSV reports.  Error code %d",
                           Utf8ToCp1252(csvFolder).c_str(), -status),
                    {}, PromptIcon::Stop);
    return result;
  }

  result.folder = csvFolder;
  // The file name is record text (Windows-1252); Linux file names are UTF-8.
  const std::string name = Cp1252ToUtf8(rows.fileName);
  result.path = csvFolder + name;
  const std::string bytes = CsvLine(rows.header) + CsvLine(rows.values);
  if (WriteFileWhole(csvFolder, name, bytes) != 0) {
    prompts.Message(kCsvOpenFailedText + Utf8ToCp1252(result.path), {}, PromptIcon::Stop);
    return result;
  }
  result.written = true;
  return result;
}

std::string ExportCsv(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts) {
  return ExportCsvFile(doc, folder, prompts).folder;
}

}  // namespace kestrova
