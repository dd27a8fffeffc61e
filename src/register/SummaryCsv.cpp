#include "register/SummaryCsv.h"

#include <cmath>

#include "platform/Printf.h"
#include "register/JointValues.h"
#include "report/PressureUnits.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

// The report shows temperatures in °F only beside an imperial unit.
bool Fahrenheit(int unit) {
  return PressureUnitOrPsi(unit).imperial;
}

std::string UnitOf(ValueKind kind, int pressureUnit) {
  switch (kind) {
    case ValueKind::Pressure:
      return PressureUnitName(pressureUnit);
    case ValueKind::Temperature:
      return Fahrenheit(pressureUnit) ? "\u00b0F" : "\u00b0C";
    case ValueKind::Seconds:
      return "s";
    case ValueKind::Millimetres:
      return "mm";
    case ValueKind::Count:
      break;
  }
  return {};
}

// Whole numbers without a point; anything else to a tenth.
std::string WholeOrTenths(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15) return Printf("%.0f", value);
  return Printf("%.1f", value);
}

std::string ValueText(ValueKind kind, double value, int pressureUnit) {
  if (!std::isfinite(value)) return {};
  switch (kind) {
    case ValueKind::Pressure: {
      // The factors the report's pressure fields are shown with; a whole
      // unit keeps a tenth where the register holds one (an average).
      const PressureUnitInfo& unit = PressureUnitOrPsi(pressureUnit);
      const double shown = value * static_cast<double>(unit.FromPsiSingle());
      return unit.decimals == 0 ? WholeOrTenths(shown) : Printf("%.*f", unit.decimals, shown);
    }
    case ValueKind::Temperature: {
      const int fahrenheit = static_cast<int>(std::lround(value));
      return Printf("%d", Fahrenheit(pressureUnit) ? fahrenheit : ValueFormatter::Celsius(fahrenheit));
    }
    case ValueKind::Millimetres:
      return Printf("%.1f", value);
    case ValueKind::Seconds:
    case ValueKind::Count:
      break;
  }
  return WholeOrTenths(value);
}

void Add(std::string& line, std::string_view item) {
  if (!line.empty()) line += ',';
  line += SummaryCsvItem(item);
}

}  // namespace

std::string SummaryCsvItem(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string SummaryCsvHeader(int pressureUnit) {
  std::string line;
  for (const char* name :
       {"Date and Time", "Job", "Joint", "Operator", "Machine", "Pipe", "Status", "Family", "Folder", "Files",
        "Passport", "Machine Model", "Fusion Spec/Material", "Identifier", "SHA-256", "Path"}) {
    Add(line, name);
  }
  for (const JointValueColumn& column : JointValueColumns()) {
    const std::string unit = UnitOf(column.kind, pressureUnit);
    Add(line, unit.empty() ? std::string(column.header) : std::string(column.header) + " (" + unit + ")");
  }
  // The procedure check last, so that the columns before keep their places.
  for (const char* name : {"Check", "Check Procedure", "Check Finding"}) Add(line, name);
  line += "\r\n";
  return line;
}

std::string SummaryCsvRow(const JointEntry& e, int pressureUnit) {
  std::string line;
  line += SummaryCsvItem(e.dateTime);
  line += ',';
  const std::string joint = e.jointNumber ? std::to_string(*e.jointNumber) : std::string();
  for (const std::string* text : {&e.job, &joint, &e.employee, &e.machineId, &e.pipe, &e.status}) {
    line += SummaryCsvItem(*text);
    line += ',';
  }
  line += SummaryCsvItem(FamilyName(e.family));
  line += ',';
  line += SummaryCsvItem(e.folder);
  line += ',';
  line += std::to_string(e.fileCount);
  for (const std::string* text : {&e.passport, &e.machineModel, &e.fusionSpec, &e.identifier, &e.sha256, &e.path}) {
    line += ',';
    line += SummaryCsvItem(*text);
  }
  const auto columns = JointValueColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    line += ',';
    if (i < e.values.size() && e.values[i]) line += ValueText(columns[i].kind, *e.values[i], pressureUnit);
  }
  for (const std::string* text : {&e.checkVerdict, &e.checkProcedure, &e.checkSentence}) {
    line += ',';
    line += SummaryCsvItem(*text);
  }
  line += "\r\n";
  return line;
}

std::string SummaryCsv(const std::vector<JointEntry>& entries, int pressureUnit) {
  std::string text = SummaryCsvHeader(pressureUnit);
  for (const JointEntry& entry : entries) text += SummaryCsvRow(entry, pressureUnit);
  return text;
}

}  // namespace kestrova
