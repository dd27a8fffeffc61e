#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrova {

// Report identifiers: the first six bytes of every report record.
inline constexpr std::string_view kIdZvkKe = "Zvk KE";
inline constexpr std::string_view kIdZvkUz = "Zvk UZ";
inline constexpr std::string_view kIdQbxWn = "QBX WN";
inline constexpr std::string_view kIdQbxYf = "QBX YF";
inline constexpr std::string_view kIdQbxKe = "QBX KE";

enum class ReportFamily { Controller, LoggerPacked, LoggerFixed };
ReportFamily FamilyOf(std::string_view identifier);
bool IsKnownIdentifier(std::string_view identifier);

// The top level of every report record.
namespace record {
inline constexpr std::size_t kIdentifierSize = 6;
inline constexpr std::size_t kIdentificationSize = 52;
inline constexpr std::size_t kEquipmentText = 11;  // up to 41 characters
inline constexpr std::size_t kEquipmentTextSize = 41;
inline constexpr std::size_t kJointData = 100;
}  // namespace record

// The head shared by the machine-controller and the fixed data-logger
// records. Each text field ends in a terminator byte that the readers zero
// in the in-memory record, so its longest text is one byte shorter.
namespace head {
inline constexpr std::size_t kMonth = 100;  // six signed bytes: month, day, year, hour, minute, second
inline constexpr std::size_t kJointNumber = 106;
struct TextField {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t terminator() const { return offset + size - 1; }
};
inline constexpr TextField kJobNumber{108, 21};
inline constexpr TextField kEmployee{129, 21};
inline constexpr TextField kMachineId{150, 21};
inline constexpr TextField kMachineModel{171, 21};
inline constexpr std::size_t kPistonArea = 192;   // f32, square inches
inline constexpr TextField kFusionSpec{196, 21};  // pipe material in data-logger records
inline constexpr TextField kPipeSize{217, 6};
inline constexpr TextField kPipeSizeUnit{223, 9};
inline constexpr TextField kNotRead{232, 7};
inline constexpr TextField kWallDesignation{239, 6};
inline constexpr TextField kWallValue{245, 6};
inline constexpr TextField kTextFields[] = {kJobNumber, kEmployee,     kMachineId, kMachineModel,    kFusionSpec,
                                            kPipeSize,  kPipeSizeUnit, kNotRead,   kWallDesignation, kWallValue};
inline constexpr std::size_t kEnd = 251;

// Writes the terminator of every head text field that lies inside the record.
void Terminate(std::span<unsigned char> record);
}  // namespace head

// The fixed data-logger record after the head.
namespace fixedlogger {
inline constexpr std::size_t kFittingCode = 251;   // "QBX YF" only
inline constexpr std::size_t kFittingAngle = 252;  // "QBX YF" only, six bytes up to a NUL
inline constexpr std::size_t kFittingAngleSize = 6;
inline constexpr std::size_t kPressureBlockSize = 22;
// B: where the pressure block begins; the sample series follows it.
std::size_t PressureBlockOffset(std::string_view identifier);
namespace block {
inline constexpr std::size_t kInterfacialHeat = 0, kInterfacialSoak = 2, kInterfacialFuse = 4, kInterfacialCool = 6,
                             kGaugeHeat = 8, kGaugeSoak = 10, kGaugeFuse = 12, kGaugeCool = 14, kDrag = 16,
                             kHeaterTemperature = 18;
}
}  // namespace fixedlogger

// Offsets within the target and actual blocks of a machine-controller record.
namespace target {
inline constexpr std::size_t kHeaterTemperature = 0, kHeatPressure = 2, kHeatTime = 4, kSoakPressure = 6, kSoakTime = 8,
                             kFusePressure = 10, kFuseTime = 12, kCoolPressure = 14, kCoolTime = 16, kOpenClose = 18;
}
namespace actual {
inline constexpr std::size_t kHeaterTemperature = 0, kDrag = 2, kHeatPressure = 4, kHeatTime = 6, kSoakPressure = 8,
                             kSoakTime = 10, kFusePressure = 12, kFuseTime = 14, kCoolPressure = 16, kCoolTime = 18,
                             kOpenClose = 20;
}
// The equipment records of "Zvk UZ" (carriage, control box, HPU).
namespace equipment {
inline constexpr std::size_t kSerial = 2;
inline constexpr std::size_t kSerialTerminator = 13;
inline constexpr std::size_t kCalMonth = 18, kCalDay = 20, kCalYear = 22;
inline constexpr std::size_t kSize = 24;
}  // namespace equipment

// Where the two machine-controller families keep what follows the head.
// One description per family serves the report text and the CSV export.
struct ZvkLayout {
  bool uz;
  std::size_t status;
  std::size_t targetBlock;
  std::size_t actualBlock;
  std::size_t externalProbe;
  std::size_t passport;                                   // 20 characters, not terminated in place
  std::size_t controlBox, carriage, hpu;                  // "Zvk UZ" only
  std::size_t trimmingTime, totalTrimmed, totalWeldTime;  // "Zvk UZ" only
  std::size_t extension;                                  // location, project, details texts
  std::size_t extensionStride;                            // distance between the three texts
  std::size_t extensionMinLength;                         // the extension exists from this record length on
  std::size_t fixedEnd;                                   // bytes the record needs without the extension
};
inline constexpr std::size_t kPassportChars = 20;
inline constexpr std::size_t kExtensionChars = 20;
const ZvkLayout& ZvkLayoutFor(std::string_view identifier);

}  // namespace kestrova
