#include "report/JointRecord.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/Printf.h"
#include "report/ByteView.h"
#include "report/FieldReader.h"
#include "report/JointStatus.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

constexpr std::size_t kSampleElementSize = 4;
// A packed text field ends at its NUL or after this many characters.
constexpr std::size_t kPackedTextMax = 21;

// A value read through the field reader, or nothing when the record ended
// before it.
template <typename T>
std::optional<T> Known(FieldReader& fields, T value) {
  if (fields.TakeMissing()) return std::nullopt;
  return value;
}

void ReadDate(FieldReader& f, std::size_t at, JointRecord& out) {
  out.dateOrZeros = JointDate{f.S8(at), f.S8(at + 1), f.S8(at + 2), f.S8(at + 3), f.S8(at + 4), f.S8(at + 5)};
  out.date = Known(f, out.dateOrZeros);
}

// The sample series from `first` to the end of the record: its count and
// the time of its last element. A fixed record's first time word is not a
// time (it scales the plots), so its first sample counts as time 0.
void ReadSeries(std::span<const std::uint8_t> bytes, std::size_t first, bool fixed, JointRecord& out) {
  if (first > bytes.size()) return;
  out.samplesOffset = first;
  out.sampleCount = static_cast<std::uint32_t>((bytes.size() - first) / kSampleElementSize);
  if (out.sampleCount == 0) return;
  const std::size_t last = first + (out.sampleCount - 1) * kSampleElementSize;
  const unsigned tenths = fixed && out.sampleCount == 1 ? 0U : ByteView(bytes).U16(last).value_or(0);
  out.recordingSeconds = tenths / 10.0;
}

void ReadFixedHead(FieldReader& f, JointRecord& out) {
  ReadDate(f, head::kMonth, out);
  out.jointNumber = Known(f, f.S16(head::kJointNumber));
  out.jobNumber = Known(f, f.Text(head::kJobNumber));
  out.employee = Known(f, f.Text(head::kEmployee));
  out.machineId = Known(f, f.Text(head::kMachineId));
  out.machineModel = Known(f, f.Text(head::kMachineModel));
  out.pistonArea = Known(f, f.F32(head::kPistonArea));
  out.fusionSpec = Known(f, f.Text(head::kFusionSpec));
  out.pipeSize = Known(f, f.Text(head::kPipeSize));
  out.pipeSizeUnit = Known(f, f.Text(head::kPipeSizeUnit));
  out.wallDesignation = Known(f, f.Text(head::kWallDesignation));
  out.wallValue = Known(f, f.Text(head::kWallValue));
}

void ReadController(std::span<const std::uint8_t> bytes, JointRecord& out) {
  const ZvkLayout& layout = ZvkLayoutFor(out.identifier);
  FieldReader f(bytes);
  ReadFixedHead(f, out);
  out.passport = Known(f, f.Text(layout.passport, kPassportChars));
  out.status = Known(f, f.U8(layout.status));
  const std::size_t T = layout.targetBlock;
  const std::size_t A = layout.actualBlock;
  out.target.heaterTemperature = Known(f, f.S16(T + target::kHeaterTemperature));
  out.target.heatPressure = Known(f, f.S16(T + target::kHeatPressure));
  out.target.heatTime = Known(f, f.S16(T + target::kHeatTime));
  out.target.soakPressure = Known(f, f.S16(T + target::kSoakPressure));
  out.target.soakTime = Known(f, f.S16(T + target::kSoakTime));
  out.target.fusePressure = Known(f, f.S16(T + target::kFusePressure));
  out.target.fuseTime = Known(f, f.S16(T + target::kFuseTime));
  out.target.coolPressure = Known(f, f.S16(T + target::kCoolPressure));
  out.target.coolTime = Known(f, f.S16(T + target::kCoolTime));
  out.target.openClose = Known(f, f.S8(T + target::kOpenClose));
  out.actual.heaterTemperature = Known(f, f.S16(A + actual::kHeaterTemperature));
  out.actual.drag = Known(f, f.S16(A + actual::kDrag));
  out.actual.heatPressure = Known(f, f.S16(A + actual::kHeatPressure));
  out.actual.heatTime = Known(f, f.S16(A + actual::kHeatTime));
  out.actual.soakPressure = Known(f, f.S16(A + actual::kSoakPressure));
  out.actual.soakTime = Known(f, f.S16(A + actual::kSoakTime));
  out.actual.fusePressure = Known(f, f.S16(A + actual::kFusePressure));
  out.actual.fuseTime = Known(f, f.S16(A + actual::kFuseTime));
  out.actual.coolPressure = Known(f, f.S16(A + actual::kCoolPressure));
  out.actual.coolTime = Known(f, f.S16(A + actual::kCoolTime));
  out.actual.openClose = Known(f, f.S8(A + actual::kOpenClose));
  out.externalProbe = Known(f, f.S16(layout.externalProbe));
  if (layout.uz) {
    out.trimmingTime = Known(f, f.S16(layout.trimmingTime));
    out.totalTrimmed = Known(f, f.S16(layout.totalTrimmed));
    out.totalWeldTime = Known(f, f.S16(layout.totalWeldTime));
    const auto equipmentAt = [&f](std::size_t at) {
      EquipmentEntry e;
      e.serial = Known(f, f.Text(at + equipment::kSerial, equipment::kSerialTerminator - equipment::kSerial));
      e.calMonth = Known(f, f.U16(at + equipment::kCalMonth));
      e.calDay = Known(f, f.U16(at + equipment::kCalDay));
      e.calYear = Known(f, f.U16(at + equipment::kCalYear));
      return e;
    };
    out.carriage = equipmentAt(layout.carriage);
    out.controlBox = equipmentAt(layout.controlBox);
    out.hpu = equipmentAt(layout.hpu);
  }
}

void ReadFixedLogger(std::span<const std::uint8_t> bytes, JointRecord& out) {
  FieldReader f(bytes);
  ReadFixedHead(f, out);
  const std::size_t B = fixedlogger::PressureBlockOffset(out.identifier);
  namespace blk = fixedlogger::block;
  for (std::size_t i = 0; i < 4; ++i) {
    if (const auto v = Known(f, f.S16(B + blk::kInterfacialHeat + 2 * i))) out.pressures.interfacial[i] = *v;
    if (const auto v = Known(f, f.S16(B + blk::kGaugeHeat + 2 * i))) out.pressures.gauge[i] = *v;
  }
  // Only "QBX KE" records their drag pressure.
  if (out.identifier == kIdQbxKe) {
    if (const auto v = Known(f, f.S16(B + blk::kDrag))) out.dragPressure = *v;
  }
  out.heaterTemperature = Known(f, f.S16(B + blk::kHeaterTemperature));
  ReadSeries(bytes, B + fixedlogger::kPressureBlockSize, true, out);
}

// The packed record's fields one after the other, by the rules of the
// report's sequential reader: a text ends at its NUL (consumed) or after
// 21 characters; a field the record ends before is missing, and a text
// the end cuts short keeps what was read, as the report shows it.
class PackedReader {
 public:
  explicit PackedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::string> Text() {
    if (at_ >= bytes_.size()) return std::nullopt;
    std::string text;
    while (at_ < bytes_.size()) {
      const auto byte = bytes_[at_++];
      if (byte == 0) break;
      text += static_cast<char>(byte);
      if (text.size() == kPackedTextMax) break;
    }
    return text;
  }
  std::optional<int> Short() {
    const auto value = ByteView(bytes_).S16(at_);
    if (value)
      at_ += 2;
    else
      at_ = bytes_.size();
    return value;
  }
  std::optional<int> Byte() {
    const auto value = ByteView(bytes_).S8(at_);
    ++at_;
    return value;
  }
  std::size_t position() const { return at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = record::kJointData;
};

void ReadPacked(std::span<const std::uint8_t> bytes, JointRecord& out) {
  PackedReader r(bytes);
  std::array<std::optional<int>, 6> date;
  for (auto& field : date) field = r.Byte();
  out.jointNumber = r.Short();
  out.jobNumber = r.Text();
  out.employee = r.Text();
  out.machineId = r.Text();
  out.machineModel = r.Text();
  out.fusionSpec = r.Text();  // the pipe material
  out.pipeSize = r.Text();
  out.pipeSizeUnit = r.Text();
  out.wallValue = r.Text();
  const auto drag = r.Short();
  out.loggerProbe = r.Short();
  out.externalProbe = r.Short();
  r.Byte();
  out.temperatureLetter = r.Byte();
  out.pressureUnit = r.Text();
  r.Byte();
  const auto dateOrder = r.Byte();
  out.pistonAreaText = r.Text();
  out.pistonAreaUnit = r.Text();
  out.wallDesignation = r.Text();
  std::array<std::optional<std::string>, 12> pressures;
  for (auto& text : pressures) text = r.Text();

  JointDate d{date[0].value_or(0), date[1].value_or(0), date[2].value_or(0),
              date[3].value_or(0), date[4].value_or(0), date[5].value_or(0)};
  if (dateOrder == 'D') std::swap(d.month, d.day);
  out.dateOrZeros = d;
  if (std::all_of(date.begin(), date.end(), [](const auto& v) { return v.has_value(); })) out.date = d;
  const std::string unit = out.pressureUnit.value_or("");
  const double factor = TextUnitToPsi(unit);
  const auto psi = [factor](const std::optional<std::string>& text) -> std::optional<double> {
    // The equipment marks a pressure it did not use with "*".
    if (!text || text->starts_with('*')) return std::nullopt;
    return ParseDecimalText(*text) * factor;
  };
  constexpr std::array<std::size_t, 4> kInterfacial{0, 2, 4, 5};
  constexpr std::array<std::size_t, 4> kGauge{6, 8, 10, 11};
  for (std::size_t i = 0; i < 4; ++i) {
    out.pressures.interfacial[i] = psi(pressures[kInterfacial[i]]);
    out.pressures.gauge[i] = psi(pressures[kGauge[i]]);
  }
  // A fitting ("Cambrel") records no drag pressure.
  if (drag && out.machineModel != "Cambrel") out.dragPressure = *drag * factor;
  // The series starts where the fields end; a record that ends inside
  // them has none.
  if (r.position() <= bytes.size()) ReadSeries(bytes, r.position(), false, out);
}

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // Fetched once: looking the implementation up by name, as each digest
  // does when given EVP_sha256(), costs more than hashing a record.
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, kSha256 != nullptr ? kSha256 : EVP_sha256(), nullptr);
  return digest;
}

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

int JointDate::FullYear(int currentYear) const {
  const int century = currentYear - currentYear % 100;
  return year <= currentYear % 100 ? century + year : century - 100 + year;
}

std::optional<std::string> JointDate::Iso(int currentYear) const {
  if (year < 0 || year > 99 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
  const int full = FullYear(currentYear);
  if (day < 1 || day > DaysIn(month, full)) return std::nullopt;
  return Printf("%04d-%02d-%02d %02d:%02d:%02d", full, month, day, hour, minute, second);
}

std::optional<double> JointRecord::PistonAreaSquareInches() const {
  if (pistonArea) return static_cast<double>(*pistonArea);
  if (!pistonAreaText || !pistonAreaUnit) return std::nullopt;
  const double area = ParseDecimalText(*pistonAreaText);
  const std::string_view unit = *pistonAreaUnit;
  if (unit.starts_with("in")) return area;
  if (unit.starts_with("cm")) return area / static_cast<double>(kSquareInchToCm2);
  return std::nullopt;
}

std::string JointRecord::PipeSizeText() const {
  if (!pipeSize || !pipeSizeUnit || !wallDesignation || !wallValue) return {};
  if (family != ReportFamily::LoggerPacked) {
    return ValueFormatter::FormatPipeSize(*pipeSize, *pipeSizeUnit, *wallDesignation, *wallValue);
  }
  // The packed record keeps its own order, and a fitting its two sizes.
  if (machineModel == "Cambrel") return *pipeSize + "x" + *wallValue;
  if (wallDesignation->find("SDR") != std::string::npos) {
    return *pipeSize + *pipeSizeUnit + "  " + *wallDesignation + " " + *wallValue;
  }
  return *pipeSize + *pipeSizeUnit + "  " + *wallValue + " " + *wallDesignation;
}

std::string JointRecord::StatusText() const {
  if (family != ReportFamily::Controller || !status) return {};
  return JointStatusText(*status);
}

std::string JointRecord::Sha256Hex() const {
  std::string hex;
  hex.reserve(64);
  for (const std::uint8_t byte : sha256) hex += Printf("%02x", byte);
  return hex;
}

std::string WhyNotAJointRecord(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "The file is empty.";
  if (bytes.size() < record::kIdentifierSize) {
    return Printf("The file is too short to be a report (%zu bytes).", bytes.size());
  }
  const std::string identifier(reinterpret_cast<const char*>(bytes.data()), record::kIdentifierSize);
  if (IsKnownIdentifier(identifier)) return {};
  std::string shown;
  for (const char c : identifier) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' ? std::string(1, c) : Printf("\\x%02X", byte);
  }
  return "Not a joint report: unknown report identifier \"" + shown + "\".";
}

std::optional<JointRecord> ReadJointRecord(std::span<const std::uint8_t> bytes) {
  if (!WhyNotAJointRecord(bytes).empty()) return std::nullopt;
  JointRecord out;
  out.identifier.assign(reinterpret_cast<const char*>(bytes.data()), record::kIdentifierSize);
  out.family = FamilyOf(out.identifier);
  out.recordLength = bytes.size();
  out.sha256 = Sha256(bytes);
  out.equipmentText = ByteView(bytes).Text(record::kEquipmentText, record::kEquipmentTextSize).value_or("");
  switch (out.family) {
    case ReportFamily::Controller:
      ReadController(bytes, out);
      break;
    case ReportFamily::LoggerFixed:
      ReadFixedLogger(bytes, out);
      break;
    case ReportFamily::LoggerPacked:
      ReadPacked(bytes, out);
      break;
  }
  return out;
}

std::string_view FamilyName(ReportFamily family) {
  switch (family) {
    case ReportFamily::Controller:
      return "controller";
    case ReportFamily::LoggerPacked:
      return "logger-packed";
    case ReportFamily::LoggerFixed:
      break;
  }
  return "logger-fixed";
}

std::optional<ReportFamily> FamilyFromName(std::string_view name) {
  for (const ReportFamily family : {ReportFamily::Controller, ReportFamily::LoggerPacked, ReportFamily::LoggerFixed}) {
    if (FamilyName(family) == name) return family;
  }
  return std::nullopt;
}

}  // namespace kestrova
