#include "extract/DownloadBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "report/FileWrite.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "report/ReportFolder.h"

namespace kestrova {
namespace {

void PutU16(Bytes& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void AppendU32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, value);
}

char OldNameChar(int value) {
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

}  // namespace

Bytes JointDataOf(const Bytes& reportRecord) {
  if (reportRecord.size() <= record::kJointData) return {};
  return Bytes(reportRecord.begin() + record::kJointData, reportRecord.end());
}

Bytes BuildQuarnFile(const QuarnDownload& download) {
  const bool equalSizes = download.identifier == "Zvk KE";
  const auto n = static_cast<std::uint32_t>(download.records.size());
  std::uint32_t dataSize = 0;
  for (const Bytes& r : download.records) dataSize += static_cast<std::uint32_t>(r.size());
  const std::uint32_t tableSize = equalSizes ? 0 : 4 * n + 4;

  Bytes out(80, 0);
  RecordBuilder head(download.identifier, download.equipmentText);
  std::copy_n(head.bytes().begin(), record::kIdentificationSize, out.begin());
  PutU16(out, 52, n);
  PutU16(out, 54, tableSize);
  PutU32(out, 56, dataSize);
  if (!equalSizes) {
    std::uint32_t position = download.firstPosition;
    AppendU32(out, position);
    for (const Bytes& r : download.records) {
      position += static_cast<std::uint32_t>(r.size());
      AppendU32(out, position);
    }
  }
  for (const Bytes& r : download.records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

QuilletFiles BuildQuilletFiles(const QuilletDownload& download) {
  QuilletFiles files;
  files.version = download.identification;
  std::uint32_t offset = 0;
  for (std::size_t k = 0; k < download.records.size(); ++k) {
    // The first entry is the format marker 1, standing for offset 0.
    AppendU32(files.index, k == 0 ? 1 : offset);
    files.data.insert(files.data.end(), download.records[k].begin(), download.records[k].end());
    offset += static_cast<std::uint32_t>(download.records[k].size());
  }
  AppendU32(files.index, 0xFFFFFFFF);
  return files;
}

std::string OldQuarnFileName(int year, int month, int day, int hour, int minute, int second) {
  const int since1900 = year - 1900;
  std::string name = "D";
  name += static_cast<char>('0' + since1900 / 100 % 10);
  name += static_cast<char>('0' + since1900 / 10 % 10);
  name += static_cast<char>('0' + since1900 % 10);
  name += OldNameChar(month);
  name += OldNameChar(day);
  name += OldNameChar(hour);
  name += static_cast<char>('0' + minute / 10);
  name += '.';
  name += static_cast<char>('0' + minute % 10);
  name += static_cast<char>('0' + second / 10);
  name += static_cast<char>('0' + second % 10);
  return name;
}

namespace {

// A few joints of one working morning, each a minute or so apart.
std::vector<Bytes> ControllerJoints(int count) {
  std::vector<Bytes> joints;
  for (int i = 0; i < count; ++i) {
    ControllerFields f;
    f.head.jointNumber = 31 + i;
    f.head.hour = 8 + i / 3;
    f.head.minute = 5 + 17 * (i % 3);
    f.head.jobNumber = "GM-2026/114";
    f.head.employee = i % 2 == 0 ? "E-1182" : "E-1207";
    f.actual.heatTime = 30 + i % 3;
    f.status = i == 2 ? 3 : 0;  // one joint failed on pressure
    joints.push_back(JointDataOf(RecordBuilder::Controller(f)));
  }
  return joints;
}

std::vector<Bytes> FixedLoggerJoints(const std::string& identifier, int count) {
  std::vector<Bytes> joints;
  for (int i = 0; i < count; ++i) {
    FixedLoggerFields f;
    f.identifier = identifier;
    f.head.jointNumber = 101 + i;
    f.head.minute = 10 + 12 * i;
    f.head.jobNumber = identifier == "QBX YF" ? "F-3310" : "W-7731";
    std::vector<SamplePoint> curve = WeldCurve(WeldCurveShape{.seed = static_cast<std::uint32_t>(10 + i)});
    curve.front().time = 400;  // the pressure that scales the plots
    f.samples = curve;
    joints.push_back(JointDataOf(RecordBuilder::FixedLogger(f)));
  }
  return joints;
}

std::vector<Bytes> PackedLoggerJoints(int count) {
  std::vector<Bytes> joints;
  for (int i = 0; i < count; ++i) {
    PackedLoggerFields f;
    f.jointNumber = 7 + i;
    f.minute = 20 + 9 * i;
    f.jobNumber = "4711";
    auto curve = WeldCurve(WeldCurveShape{
        .drag = 28, .beadUpPressure = 349, .fusePressure = 349, .seed = static_cast<std::uint32_t>(20 + i)});
    for (SamplePoint& p : curve) p.pressure = static_cast<std::int16_t>(p.pressure / 1.45);
    f.samples = curve;
    joints.push_back(JointDataOf(RecordBuilder::PackedLogger(f)));
  }
  return joints;
}

}  // namespace

int WriteSampleDownloads(const std::string& folder, std::vector<std::string>& written) {
  const std::string root = folder.ends_with('/') ? folder : folder + "/";
  const auto put = [&](const std::string& sub, const std::string& name, const Bytes& bytes, bool extract) {
    if (const int status = CreateFolders(root + sub + "/"); status != 0) return status;
    const std::string path = root + sub + "/" + name;
    if (const int status = WriteWholeFile(path, bytes); status != 0) return status;
    if (extract) written.push_back(path);
    return 0;
  };
  const struct {
    const char* sub;
    const char* identifier;
    const char* equipment;
  } quarn[] = {{"quarn-qbx-ke", "QBX KE", "Velkor FusionLog 2.14 \xFE\xFF 2026"},
               {"quarn-qbx-yf", "QBX YF", "Osmerin FitLog 1.9 \xFE\xFF 2026"},
               {"quarn-zvk-ke", "Zvk KE", "Praxon FusionPro 3.07 \xFE\xFF 2026"}};
  for (const auto& q : quarn) {
    QuarnDownload d;
    d.identifier = q.identifier;
    d.equipmentText = q.equipment;
    d.records = d.identifier == "Zvk KE" ? ControllerJoints(4) : FixedLoggerJoints(d.identifier, 3);
    if (const int status = put(q.sub, "data.qn", BuildQuarnFile(d), true); status != 0) return status;
  }

  QuilletDownload logger;
  logger.identification = RecordBuilder("QBX WN", "Quillet Logger 4.02 \xFE\xFF 2026").bytes();
  logger.identification.resize(record::kIdentificationSize);
  logger.records = PackedLoggerJoints(3);
  const QuilletFiles files = BuildQuilletFiles(logger);
  const Bytes folderName = {'S', 'i', 't', 'e', ' ', '3', ':', ' ', 'n', 'o', 'r', 't', 'h', '\r', '\n'};
  struct SetFile {
    const char* sub;
    const char* name;
    const Bytes* bytes;
    bool extract;
  };
  const SetFile sets[] = {
      {"quillet", "Report.dat", &files.data, true},      {"quillet", "Report.inx", &files.index, false},
      {"quillet", "Report.v~~", &files.version, false},  {"quillet-rda", "Site3.rda", &files.data, true},
      {"quillet-rda", "Site3.rin", &files.index, false}, {"quillet-rda", "Site3.v~~", &files.version, false},
      {"quillet-rda", "Site3.rtx", &folderName, false},
  };
  for (const SetFile& f : sets) {
    if (const int status = put(f.sub, f.name, *f.bytes, f.extract); status != 0) return status;
  }

  QuarnDownload old;
  old.records = FixedLoggerJoints("QBX KE", 2);
  return put("quarn-old", OldQuarnFileName(2005, 10, 1, 15, 30, 45), BuildQuarnFile(old), true);
}

}  // namespace kestrova
