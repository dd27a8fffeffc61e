#include "check/PipeDimensions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/Printf.h"
#include "report/JointRecord.h"
#include "report/ValueFormat.h"

namespace kestrova {

namespace {

constexpr double kMillimetresPerInch = 25.4;

struct NominalOd {
  std::string_view size;
  double inches;
};

// IPS: the outside diameters of ASTM D3035 and ASTM F714 PE pipe sized to
// iron pipe size, the same ODs as steel pipe of that nominal size.
// Checked against Independent Pipe Products, "Iron Pipe Sizes (IPS), Ductile
// Iron Pipe Sizes (DIPS) & Copper Tube Sizes (CTS)", issued January 1, 2009
// (https://www.scribd.com/document/153469149/Ficha-Tecnica-Tuberia-PE):
// every size from 3/4 to 36 agrees; 1/2 (0.840) agrees with the steel pipe
// table at https://www.tag-challenge.com/2022/11/02/how-is-plastic-pipe-size-measured/ ;
// 5 (5.563) is in neither and stands as the steel pipe OD.
constexpr std::array<NominalOd, 25> kIps{{
    {"1/2", 0.840}, {"3/4", 1.050}, {"1", 1.315}, {"1-1/4", 1.660}, {"1-1/2", 1.900}, {"2", 2.375},   {"3", 3.500},
    {"4", 4.500},   {"5", 5.563},   {"6", 6.625}, {"8", 8.625},     {"10", 10.750},   {"12", 12.750}, {"14", 14.0},
    {"16", 16.0},   {"18", 18.0},   {"20", 20.0}, {"22", 22.0},     {"24", 24.0},     {"26", 26.0},   {"28", 28.0},
    {"30", 30.0},   {"32", 32.0},   {"34", 34.0}, {"36", 36.0},
}};

// DIPS: the outside diameters of AWWA C906 PE pipe sized to ductile iron
// pipe size, so that it fits ductile iron fittings. Every size agrees with
// the DIPS row of the Independent Pipe Products sheet cited above.
constexpr std::array<NominalOd, 15> kDips{{
    {"3", 3.96},
    {"4", 4.80},
    {"6", 6.90},
    {"8", 9.05},
    {"10", 11.10},
    {"12", 13.20},
    {"14", 15.30},
    {"16", 17.40},
    {"18", 19.50},
    {"20", 21.60},
    {"24", 25.80},
    {"30", 32.00},
    {"36", 38.30},
    {"42", 44.50},
    {"48", 50.80},
}};

// A positive number as the equipment writes one: "11", "10.0", "10,0".
std::optional<double> PositiveNumber(std::string_view text) {
  std::string value(TrimFieldText(text));
  for (char& c : value) {
    if (c == ',') c = '.';
  }
  double out = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(out) || out <= 0) return std::nullopt;
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

double PipeDimensions::InterfacialArea() const {
  return std::numbers::pi * (outsideDiameter - wall) * wall;
}

std::optional<double> OutsideDiameterInches(SizeSystem system, std::string_view nominalSize) {
  std::string size(TrimFieldText(nominalSize));
  if (!size.empty() && size.back() == '"') size.pop_back();
  // "1 1/4" and "1-1/4" are one size.
  for (char& c : size) {
    if (c == ' ') c = '-';
  }
  if (system == SizeSystem::Metric) {
    const auto mm = PositiveNumber(size);
    if (!mm) return std::nullopt;
    return *mm / kMillimetresPerInch;
  }
  const auto lookUp = [&](const auto& table) -> std::optional<double> {
    for (const auto& row : table) {
      if (row.size == size) return row.inches;
    }
    return std::nullopt;
  };
  return system == SizeSystem::Ips ? lookUp(kIps) : lookUp(kDips);
}

std::optional<PipeDimensions> DimensionsOf(const JointRecord& record) {
  if (!record.pipeSize || !record.pipeSizeUnit || !record.wallDesignation || !record.wallValue) return std::nullopt;
  const std::string_view unit = TrimFieldText(*record.pipeSizeUnit);
  SizeSystem system;
  if (Contains(unit, "DIPS")) {
    system = SizeSystem::Dips;
  } else if (Contains(unit, "mm")) {
    system = SizeSystem::Metric;
  } else if (unit.empty() || unit == "\"" || Contains(unit, "IPS") || unit == "in") {
    system = SizeSystem::Ips;
  } else {
    return std::nullopt;  // a fitting's name, or a unit nobody defined
  }
  const auto od = OutsideDiameterInches(system, *record.pipeSize);
  if (!od) return std::nullopt;

  PipeDimensions pipe;
  pipe.outsideDiameter = *od;
  pipe.metric = system == SizeSystem::Metric;
  const std::string_view designation = TrimFieldText(*record.wallDesignation);
  const auto value = PositiveNumber(*record.wallValue);
  if (!value) return std::nullopt;
  if (Contains(designation, "DR") || designation.starts_with('D')) {
    pipe.wall = *od / *value;
  } else if (Contains(designation, "mm")) {
    pipe.wall = *value / kMillimetresPerInch;
  } else if (designation == "\"" || designation == "in") {
    pipe.wall = *value;
  } else {
    return std::nullopt;
  }
  // A wall of half the OD or more leaves no bore: a misread field.
  if (!(pipe.wall > 0 && pipe.wall < *od / 2)) return std::nullopt;
  return pipe;
}

std::optional<double> GaugePressure(double interfacialPsi, const PipeDimensions& pipe, double pistonAreaSquareInches,
                                    double dragPsi) {
  if (!(pistonAreaSquareInches > 0) || !std::isfinite(pistonAreaSquareInches)) return std::nullopt;
  return interfacialPsi * pipe.InterfacialArea() / pistonAreaSquareInches + dragPsi;
}

std::string WallText(const PipeDimensions& pipe) {
  if (pipe.metric) return Printf("%.1f mm", pipe.wall * kMillimetresPerInch);
  return Printf("%.3f in", pipe.wall);
}

}  // namespace kestrova
