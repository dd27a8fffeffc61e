#include "view/CsvExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/FileNames.h"
#include "report/FileWrite.h"
#include "report/JointRecord.h"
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

// Pairs each header with its value; a value for which any field lay past
// the end of the record becomes an empty item.
class Columns {
 public:
  explicit Columns(CsvRows& rows) : rows_(rows) {}

  void Add(const char* header, const std::optional<std::string>& value) {
    rows_.header.emplace_back(header);
    rows_.values.push_back(value.value_or(std::string()));
  }

 private:
  CsvRows& rows_;
};

// The text a formatter makes of values that are all present, else nothing.
template <typename F, typename... T>
std::optional<std::string> Of(F format, const std::optional<T>&... values) {
  if ((!values.has_value() || ...)) return std::nullopt;
  return format(*values...);
}

std::string TemporaryName(const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return Printf("%s.%s.%ld.%u.tmp", folder.c_str(), name.c_str(), static_cast<long>(::getpid()), counter.fetch_add(1));
}

// Gives the unnamed file `fd` the name `target`: 0 or an errno.
int LinkUnnamed(int fd, const std::string& target) {
  // Linking by descriptor through /proc needs no privilege.
  const std::string self = Printf("/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The unnamed file `fd`, which holds the bytes already, under a temporary
// name in `folder`, renamed over `target`: 0 or an errno; the temporary
// name is removed on failure.
int ReplaceThroughTemporaryName(const std::string& folder, const std::string& name, const std::string& target, int fd) {
  std::string temporary;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    temporary = TemporaryName(folder, name);
    error = LinkUnnamed(fd, temporary);
  }
  if (error != 0) return error;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
  }
  return error;
}

// The same where the file system has no unnamed files (or there is no
// /proc to link them by): the bytes go to a file under a temporary name.
int WriteThroughTemporaryName(const std::string& folder, const std::string& name, const std::string& target,
                              std::string_view bytes) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryName(folder, name);
    // 0666 so that the umask gives the file the permissions of any other.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = -WriteAllToFd(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

// Answers 0 or an errno. A reader of the folder sees the old file or the
// whole new one, never a part, and a crash leaves nothing behind: the bytes
// go to a file without a name in the target's folder, which is then given
// the target's name - a new name by a link, an existing one by a rename
// over it. Where the file system has no unnamed files, a temporary name
// takes their place.
int WriteFileWhole(const std::string& folder, const std::string& name, std::string_view bytes) {
  const std::string target = folder + name;
  // 0666 so that the umask gives the file the permissions of any other.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return WriteThroughTemporaryName(folder, name, target, bytes);
  }
  int error = -WriteAllToFd(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (error == 0) {
    error = LinkUnnamed(fd, target);
    // A name in use is replaced in one step by a rename over it.
    if (error == EEXIST) error = ReplaceThroughTemporaryName(folder, name, target, fd);
  }
  // Nothing that is not linked stays: an unnamed file goes with its last
  // descriptor.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
    return WriteThroughTemporaryName(folder, name, target, bytes);
  return error;
}

}  // namespace

CsvRows BuildCsvRows(const CKestrovaDoc& doc) {
  // Bytes that are no report at all give every column empty.
  const JointRecord r = ReadJointRecord(doc.Record()).value_or(JointRecord{});
  const bool uz = ZvkLayoutFor(doc.GetReportIdentifier()).uz;
  const ValueFormatter format = doc.Formatter();

  CsvRows rows;
  {
    // A record cut short still gets a file: its values that exist, zeros
    // for the rest.
    const JointDate& date = r.dateOrZeros;
    // The job number is any text the operator typed; "/" in it must not
    // reach the file system as a separator.
    const std::string job = ReplaceFileNameChars(r.jobNumber.value_or(""));
    rows.fileName = Printf("Job %s Joint %d %02d-%02d-%02d  %02d-%02d-%02d.csv", job.c_str(), r.jointNumber.value_or(0),
                           format.DayFirst() ? date.day : date.month, format.DayFirst() ? date.month : date.day,
                           date.year, date.hour, date.minute, date.second);
  }

  Columns c(rows);
  const auto temperature = [&format](int fahrenheit) { return Strip(format.FormatTemperature(fahrenheit)); };
  const auto pressure = [&format](int psi) { return Strip(format.FormatPressure(psi)); };
  const auto duration = [](int seconds) { return Strip(ValueFormatter::FormatDuration(seconds)); };
  const auto displacement = [](int tenths) { return Strip(ValueFormatter::FormatTenths(tenths, true)); };
  const auto text = [](const std::string& t) { return t; };
  const auto calibrationDate = [&format](const EquipmentEntry& e) {
    return Of([&format](int m, int d, int y) { return format.FormatCalibrationDate(m, d, y); }, e.calMonth, e.calDay,
              e.calYear);
  };

  c.Add("Date and Time", Of(
                             [&format](const JointDate& d) {
                               return format.FormatDateTime(d.month, d.day, d.year, d.hour, d.minute, d.second);
                             },
                             r.date));
  c.Add("Joint Number", Of([](int joint) { return Printf("%d", joint); }, r.jointNumber));
  c.Add("Job Number", r.jobNumber);
  c.Add("Employee No.", r.employee);
  c.Add("Passport No.", r.passport);
  c.Add("Machine ID", r.machineId);
  // The equipment writes the sign ² as 0xFD; only the shown text changes.
  c.Add("Machine Model", Of([](const std::string& model) { return ValueFormatter::ReplaceChar(model, '\xFD', '\xB2'); },
                            r.machineModel));
  c.Add("Piston Area", Of(
                           [&format](float squareInches) {
                             const auto area = format.FormatPistonArea(squareInches);
                             return Printf("%0.2f %s", area.number, area.unit.c_str());
                           },
                           r.pistonArea));
  c.Add("Fusion Spec", r.fusionSpec);
  c.Add("Pipe Size",
        Of([](const std::string& size, const std::string& unit, const std::string& designation,
              const std::string& wall) { return ValueFormatter::FormatPipeSize(size, unit, designation, wall); },
           r.pipeSize, r.pipeSizeUnit, r.wallDesignation, r.wallValue));
  // Shared with the report text, so that both name a status alike (also
  // the codes that the controllers do not define).
  c.Add(
      "Joint Status",
      Of([](int status) { return JointStatusText(status) + ((status & 0x80) != 0 ? kSimulationMark : ""); }, r.status));
  if (uz) {
    c.Add("Trimming Time", Of(duration, r.trimmingTime));
    c.Add("Total Trimmed", Of([](int thousandths) { return Printf("%.1f mm", thousandths * 0.0254); }, r.totalTrimmed));
  }
  const CycleValues& t = r.target;
  const CycleValues& a = r.actual;
  c.Add("Heater Temp. (Target)", Of(temperature, t.heaterTemperature));
  c.Add("Heater Temp. (Actual)", Of(temperature, a.heaterTemperature));
  // A negative target heat value is a heat displacement, and the actual
  // value beside it is one too.
  if (t.heatTime && *t.heatTime < 0) {
    c.Add("Heat Displ. (Target)", Of(displacement, t.heatTime));
    c.Add("Heat Displ. (Actual)", Of(displacement, a.heatTime));
  } else {
    c.Add("Heat Time (Target)", Of(duration, t.heatTime));
    c.Add("Heat Time (Actual)", Of(duration, a.heatTime));
  }
  c.Add("Heat Pressure (Target)", Of(pressure, t.heatPressure));
  c.Add("Heat Pressure (Actual)", Of(pressure, a.heatPressure));
  c.Add("Soak Time (Target)", Of(duration, t.soakTime));
  c.Add("Soak Time (Actual)", Of(duration, a.soakTime));
  c.Add("Soak Pressure (Target)", Of(pressure, t.soakPressure));
  c.Add("Soak Pressure (Actual)", Of(pressure, a.soakPressure));
  c.Add("Open/Close (Target)", Of(duration, t.openClose));
  c.Add("Open/Close (Actual)", Of(duration, a.openClose));
  c.Add("Fuse Time (Target)", Of(duration, t.fuseTime));
  c.Add("Fuse Time (Actual)", Of(duration, a.fuseTime));
  c.Add("Fuse Pressure (Target)", Of(pressure, t.fusePressure));
  c.Add("Fuse Pressure (Actual)", Of(pressure, a.fusePressure));
  c.Add("Cool Time (Target)", Of(duration, t.coolTime));
  c.Add("Cool Time (Actual)", Of(duration, a.coolTime));
  c.Add("Cool Pressure (Target)", Of(pressure, t.coolPressure));
  c.Add("Cool Pressure (Actual)", Of(pressure, a.coolPressure));
  c.Add("Drag Pressure", Of(pressure, a.drag));
  // 100 °F or less: the controller had no probe reading.
  c.Add("Ext. Probe",
        Of([&](int probe) { return probe <= 100 ? std::string("---") : temperature(probe); }, r.externalProbe));
  if (!uz) return rows;

  c.Add("Total Weld Time", Of(duration, r.totalWeldTime));
  c.Add("Carriage Serial No.", Of(text, r.carriage.serial));
  c.Add("Carriage Cal Date", calibrationDate(r.carriage));
  c.Add("Control Box Serial No.", Of(text, r.controlBox.serial));
  c.Add("Control Box Cal Date", calibrationDate(r.controlBox));
  c.Add("HPU", Of(text, r.hpu.serial));
  c.Add("HPU Cal Date", calibrationDate(r.hpu));
  return rows;
}

namespace {

void AppendCsvItem(std::string& out, std::string_view value) {
  const bool quote = value.find_first_of(",\r\n") != std::string_view::npos || value.starts_with('"');
  if (!quote) {
    out += value;
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string CsvItem(std::string_view value) {
  std::string out;
  AppendCsvItem(out, value);
  return out;
}

std::string CsvLine(const std::vector<std::string>& items) {
  std::size_t size = 2;
  for (const std::string& item : items) size += item.size() + 1;
  std::string line;
  line.reserve(size);
  for (const std::string& item : items) {
    AppendCsvItem(line, item);
    line += ',';
  }
  line += "\r\n";
  return line;
}

const std::string& CsvFolder::Resolve() {
  if (!csvFolder_.empty()) return csvFolder_;
  const std::string reportFolder = folder_.EnsureReportFolder("");
  if (reportFolder.empty()) {
    prompts_.Message(kNoReportFolderText, {}, PromptIcon::Stop);
    return csvFolder_;
  }
  const std::string csvFolder = reportFolder + kCsvFolderName + "/";
  // The report folder exists by now, so only the last folder is new; a
  // file in its place is a failure, not an existing folder.
  if (const int status = CreateFolders(csvFolder); status != 0) {
    prompts_.Message(Printf("Could not create folder %s to save CSV reports.  Error code %d",
                            Utf8ToCp1252(csvFolder).c_str(), -status),
                     {}, PromptIcon::Stop);
    return csvFolder_;
  }
  csvFolder_ = csvFolder;
  return csvFolder_;
}

CsvExportResult ExportCsvFile(CKestrovaDoc& doc, CsvFolder& target, Prompts& prompts) {
  // The page of the current report stays blank until a report is opened again.
  doc.m_reportLines.clear();
  CsvExportResult result;
  if (!doc.IsLoaded()) return result;
  const CsvRows rows = BuildCsvRows(doc);

  const std::string& csvFolder = target.Resolve();
  if (csvFolder.empty()) return result;

  result.folder = csvFolder;
  // The file name is record text (Windows-1252); Linux file names are UTF-8.
  const std::string name = Cp1252ToUtf8(rows.fileName);
  result.path = csvFolder + name;
  const std::string bytes = CsvLine(rows.header) + CsvLine(rows.values);
  if (const int error = WriteFileWhole(csvFolder, name, bytes); error != 0) {
    // The system's reason tells a full disk from a name the folder refuses.
    prompts.Message(kCsvOpenFailedText + Utf8ToCp1252(result.path) + ": " + std::strerror(error) + ".", {},
                    PromptIcon::Stop);
    return result;
  }
  result.written = true;
  return result;
}

CsvExportResult ExportCsvFile(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts) {
  CsvFolder target(folder, prompts);
  return ExportCsvFile(doc, target, prompts);
}

std::string ExportCsv(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts) {
  return ExportCsvFile(doc, folder, prompts).folder;
}

}  // namespace kestrova
