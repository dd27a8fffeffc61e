#include "register/JointValues.h"

#include <array>

namespace kestrova {
namespace {

constexpr std::array<JointValueColumn, 35> kColumns{{
    {"target_heater_temperature", "Heater Temp. (Target)", ValueKind::Temperature},
    {"actual_heater_temperature", "Heater Temp. (Actual)", ValueKind::Temperature},
    {"target_heat_time", "Heat Time (Target)", ValueKind::Seconds},
    {"actual_heat_time", "Heat Time (Actual)", ValueKind::Seconds},
    {"target_heat_displacement", "Heat Displ. (Target)", ValueKind::Millimetres},
    {"actual_heat_displacement", "Heat Displ. (Actual)", ValueKind::Millimetres},
    {"target_heat_pressure", "Heat Pressure (Target)", ValueKind::Pressure},
    {"actual_heat_pressure", "Heat Pressure (Actual)", ValueKind::Pressure},
    {"target_soak_time", "Soak Time (Target)", ValueKind::Seconds},
    {"actual_soak_time", "Soak Time (Actual)", ValueKind::Seconds},
    {"target_soak_pressure", "Soak Pressure (Target)", ValueKind::Pressure},
    {"actual_soak_pressure", "Soak Pressure (Actual)", ValueKind::Pressure},
    {"target_open_close", "Open/Close (Target)", ValueKind::Seconds},
    {"actual_open_close", "Open/Close (Actual)", ValueKind::Seconds},
    {"target_fuse_time", "Fuse Time (Target)", ValueKind::Seconds},
    {"actual_fuse_time", "Fuse Time (Actual)", ValueKind::Seconds},
    {"target_fuse_pressure", "Fuse Pressure (Target)", ValueKind::Pressure},
    {"actual_fuse_pressure", "Fuse Pressure (Actual)", ValueKind::Pressure},
    {"target_cool_time", "Cool Time (Target)", ValueKind::Seconds},
    {"actual_cool_time", "Cool Time (Actual)", ValueKind::Seconds},
    {"target_cool_pressure", "Cool Pressure (Target)", ValueKind::Pressure},
    {"actual_cool_pressure", "Cool Pressure (Actual)", ValueKind::Pressure},
    {"drag_pressure", "Drag Pressure", ValueKind::Pressure},
    {"external_probe", "Ext. Probe", ValueKind::Temperature},
    {"interfacial_heat", "Interfacial Heat", ValueKind::Pressure},
    {"interfacial_soak", "Interfacial Soak", ValueKind::Pressure},
    {"interfacial_fuse", "Interfacial Fuse", ValueKind::Pressure},
    {"interfacial_cool", "Interfacial Cool", ValueKind::Pressure},
    {"gauge_heat", "Gauge Heat", ValueKind::Pressure},
    {"gauge_soak", "Gauge Soak", ValueKind::Pressure},
    {"gauge_fuse", "Gauge Fuse", ValueKind::Pressure},
    {"gauge_cool", "Gauge Cool", ValueKind::Pressure},
    {"heater_temperature", "Heater Temperature", ValueKind::Temperature},
    {"sample_count", "Samples", ValueKind::Count},
    {"recording_seconds", "Recording Length", ValueKind::Seconds},
}};

std::optional<double> Number(const std::optional<int>& value) {
  if (!value) return std::nullopt;
  return *value;
}
// A time field; the equipment writes a displacement there as a negative
// count of tenths of a millimetre.
std::optional<double> Seconds(const std::optional<int>& value) {
  if (!value || *value < 0) return std::nullopt;
  return *value;
}
std::optional<double> Millimetres(const std::optional<int>& value) {
  if (!value || *value >= 0) return std::nullopt;
  return -*value / 10.0;
}
// A pressure field; a negative one is shown as "-----" by the report.
std::optional<double> Pressure(const std::optional<int>& value) {
  if (!value || *value < 0) return std::nullopt;
  return *value;
}

}  // namespace

std::span<const JointValueColumn> JointValueColumns() {
  return kColumns;
}

std::vector<std::optional<double>> JointValuesOf(const JointRecord& r) {
  std::vector<std::optional<double>> v;
  v.reserve(kColumns.size());
  const CycleValues& t = r.target;
  const CycleValues& a = r.actual;
  v.push_back(Number(t.heaterTemperature));
  v.push_back(Number(a.heaterTemperature));
  // A negative target heat time makes both heat values displacements.
  const bool displacement = t.heatTime && *t.heatTime < 0;
  v.push_back(displacement ? std::nullopt : Seconds(t.heatTime));
  v.push_back(displacement ? std::nullopt : Seconds(a.heatTime));
  v.push_back(displacement ? Millimetres(t.heatTime) : std::nullopt);
  v.push_back(displacement && a.heatTime ? std::optional<double>((*a.heatTime < 0 ? -*a.heatTime : *a.heatTime) / 10.0)
                                         : std::nullopt);
  v.push_back(Pressure(t.heatPressure));
  v.push_back(Pressure(a.heatPressure));
  v.push_back(Seconds(t.soakTime));
  v.push_back(Seconds(a.soakTime));
  v.push_back(Pressure(t.soakPressure));
  v.push_back(Pressure(a.soakPressure));
  v.push_back(Seconds(t.openClose));
  v.push_back(Seconds(a.openClose));
  v.push_back(Seconds(t.fuseTime));
  v.push_back(Seconds(a.fuseTime));
  v.push_back(Pressure(t.fusePressure));
  v.push_back(Pressure(a.fusePressure));
  v.push_back(Seconds(t.coolTime));
  v.push_back(Seconds(a.coolTime));
  v.push_back(Pressure(t.coolPressure));
  v.push_back(Pressure(a.coolPressure));
  if (r.family == ReportFamily::Controller) {
    v.push_back(Pressure(a.drag));
  } else {
    v.push_back(r.dragPressure);
  }
  // 100 °F or less: the controller had no probe reading. A packed
  // record's probe counts in its own letter's unit; it is left to the
  // report.
  v.push_back(r.family == ReportFamily::Controller && r.externalProbe && *r.externalProbe > 100
                  ? std::optional<double>(*r.externalProbe)
                  : std::nullopt);
  for (const auto& p : r.pressures.interfacial) v.push_back(p);
  for (const auto& p : r.pressures.gauge) v.push_back(p);
  v.push_back(Number(r.heaterTemperature));
  const bool logger = r.family != ReportFamily::Controller;
  v.push_back(logger ? std::optional<double>(r.sampleCount) : std::nullopt);
  v.push_back(logger ? std::optional<double>(r.recordingSeconds) : std::nullopt);
  return v;
}

}  // namespace kestrova
