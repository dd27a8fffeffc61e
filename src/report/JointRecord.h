#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "report/RecordLayout.h"

namespace kestrova {

// The date and time a joint was recorded, as the equipment keeps it: a
// two-digit year and the fields in their natural order (a packed record
// written day first is already swapped round).
struct JointDate {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The four-digit year: a two-digit year later than this year's belongs
  // to the previous century, the rule the extraction dates files by.
  int FullYear(int currentYear) const;
  // "YYYY-MM-DD HH:MM:SS", or nothing when a field is out of its range.
  std::optional<std::string> Iso(int currentYear) const;
};

// The weld cycle values of a machine-controller record; each is missing
// when the record ends before it. Pressures psi, temperatures °F, times
// seconds (a negative heat time is a heat displacement in tenths).
struct CycleValues {
  std::optional<int> heaterTemperature, heatPressure, heatTime, soakPressure, soakTime, fusePressure, fuseTime,
      coolPressure, coolTime, openClose;
  std::optional<int> drag;  // actual values only
};

// One of the equipment records of a "Zvk UZ" record (carriage, control
// box, HPU): a serial number and the date of its last calibration.
struct EquipmentEntry {
  std::optional<std::string> serial;
  std::optional<int> calMonth, calDay, calYear;
};

// The pressures a data-logger record was set up with, in psi: heat, soak,
// fuse, cool. A packed record keeps them as texts in its own unit; they
// are converted as the report converts its text pressures, and a text the
// equipment marked as unused ("*...") is missing.
struct LoggerPressures {
  std::array<std::optional<double>, 4> interfacial;
  std::array<std::optional<double>, 4> gauge;
};

// One joint record read once into typed fields, for everything that wants
// the values rather than the report lines: CSV files, the joint register,
// the procedure check. Texts are Windows-1252 bytes as the record holds
// them, read by the same rules as the report text (a fixed field at most
// one byte shorter than its width, a packed field by the sequential
// reader's rule). A field that lies past the end of a record cut short is
// missing (nullopt), never made up.
struct JointRecord {
  std::string identifier;  // the first six bytes
  ReportFamily family = ReportFamily::Controller;
  std::string equipmentText;
  std::size_t recordLength = 0;
  std::array<std::uint8_t, 32> sha256{};  // of all the record's bytes

  std::optional<JointDate> date;
  // The same fields where each one past the end of the record is 0, for
  // the names of files made from a record cut short.
  JointDate dateOrZeros;
  std::optional<int> jointNumber;
  std::optional<std::string> jobNumber, employee, machineId, machineModel;
  std::optional<std::string> passport;  // machine controllers only
  // The fusion standard the controllers welded to ("Fusion Spec"), the pipe material of the
  // data logger: both keep it in the same place.
  std::optional<std::string> fusionSpec;
  std::optional<std::string> pipeSize, pipeSizeUnit, wallDesignation, wallValue;
  // Square inches; a packed record keeps a text in a unit of its own.
  std::optional<float> pistonArea;
  std::optional<std::string> pistonAreaText, pistonAreaUnit;  // "QBX WN" only

  // Machine controllers.
  std::optional<int> status;  // the status byte; bit 7 marks a simulation
  CycleValues target, actual;
  std::optional<int> externalProbe;  // °F; 100 or less: no probe reading
  // "Zvk UZ" only.
  std::optional<int> trimmingTime, totalTrimmed, totalWeldTime;  // seconds, thousandths of an inch, seconds
  EquipmentEntry carriage, controlBox, hpu;

  // Data loggers.
  LoggerPressures pressures;
  std::optional<double> dragPressure;       // psi
  std::optional<int> heaterTemperature;     // fixed records, °F
  std::optional<int> loggerProbe;           // packed records, in their own letter's unit
  std::optional<std::string> pressureUnit;  // packed records: the recording's unit text (0xFD kept)
  std::optional<int> temperatureLetter;     // packed records
  std::uint32_t sampleCount = 0;
  // Where the series' first element lies in the record (ReadPressureCurve).
  std::size_t samplesOffset = 0;
  // The time of the last sample, in seconds: the length of the recording.
  double recordingSeconds = 0;

  // The pipe size as the report shows it ("8\"  DR 11"); empty when a part
  // of it is missing.
  std::string PipeSizeText() const;
  // The status as the report names it, "" for a data logger or a missing byte.
  std::string StatusText() const;
  // The piston area in square inches: a fixed record's number, or a packed
  // record's text read in its own unit (in² or cm²); nothing for a unit
  // that is neither.
  std::optional<double> PistonAreaSquareInches() const;
  bool IsSimulation() const { return status && (*status & 0x80) != 0; }
  std::string Sha256Hex() const;
};

// Reads the record of a report file (identification block and joint data).
// Answers nothing only for bytes that cannot be a report: shorter than the
// identification block or with an identifier no family knows.
std::optional<JointRecord> ReadJointRecord(std::span<const std::uint8_t> bytes);
// Why ReadJointRecord refused these bytes, as a sentence for a list of
// unreadable files; "" when it would read them.
std::string WhyNotAJointRecord(std::span<const std::uint8_t> bytes);

// "controller", "logger-packed", "logger-fixed", as `info` names families.
std::string_view FamilyName(ReportFamily family);
std::optional<ReportFamily> FamilyFromName(std::string_view name);

}  // namespace kestrova
