#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/RecordLayout.h"

namespace kestrova {

// Builds report records of every family field by field, for the tests,
// the fuzz corpus and the demo samples. Each family has a struct of its
// fields with realistic defaults, so that a test states only the fields it
// is about; RecordBuilder itself writes single fields at given offsets.
//
// Texts are Windows-1252 bytes as the equipment writes them (0xFD for the
// sign ² where the equipment uses it).

struct SamplePoint {
  std::uint16_t time;     // tenths of a second
  std::int16_t pressure;  // psi in fixed records, steps of the unit in packed ones
};

// The fields shared by the machine-controller and the fixed data-logger records.
struct RecordHead {
  int month = 6, day = 14, year = 26, hour = 9, minute = 41, second = 7;
  int jointNumber = 17;
  std::string jobNumber = "J-2026-0417";
  std::string employee = "E-1182";
  std::string machineId = "FM-0412";
  std::string machineModel = "T-412";
  float pistonArea = 4.71f;               // square inches
  std::string fusionSpec = "ASTM F2620";  // the pipe material in data-logger records
  std::string pipeSize = "8";
  std::string pipeSizeUnit = "\"";
  std::string notRead;
  std::string wallDesignation = "DR";
  std::string wallValue = "11";
};

struct ControllerTarget {
  int heaterTemperature = 425, heatPressure = 320, heatTime = 30, soakPressure = 32, soakTime = 240, fusePressure = 320,
      fuseTime = 11, coolPressure = 320, coolTime = 660, openClose = 8;
};
struct ControllerActual {
  int heaterTemperature = 427, drag = 28, heatPressure = 324, heatTime = 31, soakPressure = 30, soakTime = 241,
      fusePressure = 318, fuseTime = 12, coolPressure = 321, coolTime = 662, openClose = 6;
};
struct EquipmentRecord {
  std::string serial;
  int calMonth = 1, calDay = 1, calYear = 2026;
};
struct LocationTexts {
  std::string location, project, details;
};

struct ControllerFields {
  std::string identifier = std::string(kIdZvkKe);
  std::string equipmentText = "Praxon FusionPro 3.07 \xFE\xFF 2026";
  RecordHead head;
  int status = 0;
  ControllerTarget target;
  ControllerActual actual;
  int externalProbe = 112;
  std::string passport = "EUSR-0042117";
  // "Zvk UZ" only.
  EquipmentRecord controlBox{"CB-20931", 3, 2, 2026};
  EquipmentRecord carriage{"CR-11872", 11, 24, 2025};
  EquipmentRecord hpu{"HPU-7781", 2, 9, 2026};
  int trimmingTime = 45, totalTrimmed = 394, totalWeldTime = 1024;
  // The location extension; without it the record ends after its fixed part.
  std::optional<LocationTexts> location;
};

struct FixedLoggerFields {
  std::string identifier = std::string(kIdQbxKe);
  std::string equipmentText = "Velkor DataLog 2.14 \xFE\xFF 2026";
  RecordHead head;
  int fittingCode = 1;                            // "QBX YF" only
  std::string fittingAngle = "90";                // "QBX YF" only
  std::array<int, 4> interfacial{75, 8, 75, 75};  // heat, soak, fuse, cool (psi)
  std::array<int, 4> gauge{320, 32, 320, 320};
  int drag = 28;
  int heaterTemperature = 425;
  // Written as they stand: in a fixed record the first element's time word
  // carries the pressure that scales the plots.
  std::vector<SamplePoint> samples;
};

struct PackedLoggerFields {
  std::string equipmentText = "Quillet Logger 4.02 \xFE\xFF 2026";
  int firstDateByte = 6, secondDateByte = 14, year = 26, hour = 9, minute = 41, second = 7;
  int jointNumber = 23;
  std::string jobNumber = "J-2026-0519";
  std::string employee = "E-2271";
  std::string machineId = "FM-0630";
  std::string machineModel = "T-630";
  std::string pipeMaterial = "PE4710";
  std::string pipeSize = "12";
  std::string pipeSizeUnit = "\"";
  std::string wallValue = "11";
  int drag = 2;  // whole units of the recording (bar here)
  int loggerProbe = 95, externalProbe = 212;
  int unused19 = 0;
  int temperatureLetter = 'F';
  std::string pressureUnit = "[BAR]";
  int unused22 = 0;
  int dateOrder = 'M';
  std::string pistonArea = "11,78";
  std::string pistonAreaUnit = "in\xFD";
  std::string wallDesignation = "SDR";
  // Nos. 27 to 38: interfacial heat, -, soak, -, fuse, cool, gauge heat, -,
  // soak, -, fuse, cool; number texts in the recording's unit.
  std::array<std::string, 12> pressures{"5,2", "0", "0,6", "0", "5,2", "5,2", "24,1", "0", "2,4", "0", "24,1", "24,1"};
  std::vector<SamplePoint> samples;
};

class RecordBuilder {
 public:
  RecordBuilder() = default;
  // Starts a record: the identification block (identifier, "0000", the
  // equipment text from byte 11) and the 48 zero bytes.
  RecordBuilder(std::string_view identifier, std::string_view equipmentText);

  static std::vector<std::uint8_t> Controller(const ControllerFields& fields);
  static std::vector<std::uint8_t> FixedLogger(const FixedLoggerFields& fields);
  static std::vector<std::uint8_t> PackedLogger(const PackedLoggerFields& fields);

  // Writers at fixed offsets; the record grows as needed, with zero bytes.
  RecordBuilder& U8(std::size_t offset, int value);
  RecordBuilder& S16(std::size_t offset, int value);
  RecordBuilder& U16(std::size_t offset, int value) { return S16(offset, value); }
  RecordBuilder& F32(std::size_t offset, float value);
  // A text in a field of `size` bytes: at most size - 1 characters, then
  // zero bytes to the end of the field.
  RecordBuilder& Text(std::size_t offset, std::size_t size, std::string_view text);
  RecordBuilder& Text(head::TextField field, std::string_view text) { return Text(field.offset, field.size, text); }
  RecordBuilder& Head(const RecordHead& head);

  // Appenders for the packed layout and the sample series.
  RecordBuilder& AppendU8(int value);
  RecordBuilder& AppendS16(int value);
  // A packed text field: the text and its NUL; a text of 21 characters or
  // more fills the field's 21 bytes without a NUL, as the equipment does.
  RecordBuilder& AppendPackedText(std::string_view text);
  RecordBuilder& AppendSamples(const std::vector<SamplePoint>& samples);
  RecordBuilder& Resize(std::size_t size);

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Reserve(std::size_t end);
  std::vector<std::uint8_t> bytes_;
};

// A pressure curve shaped like a real weld: bead-up, heat soak at low
// pressure, the open/close gap, the fuse ramp and the cool hold, one sample
// a second with a little seeded noise. Pressures in psi.
struct WeldCurveShape {
  int drag = 25;
  int beadUpPressure = 320;
  int fusePressure = 320;
  int beadUpSeconds = 25;
  int soakSeconds = 100;
  int openCloseSeconds = 8;
  int fuseRampSeconds = 6;
  int coolSeconds = 360;
  int openCloseDip = -3;  // the gauge reading while the carriage is open
  std::uint32_t seed = 1;
};
std::vector<SamplePoint> WeldCurve(const WeldCurveShape& shape);

}  // namespace kestrova
