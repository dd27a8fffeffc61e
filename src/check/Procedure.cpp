#include "check/Procedure.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "report/FileRead.h"

namespace kestrova {

namespace {

struct QuantityInfo {
  Quantity quantity;
  std::string_view key, name;
};

constexpr std::array<QuantityInfo, 9> kQuantities{{
    {Quantity::HeaterTemperature, "heater_temperature", "Heater temperature"},
    {Quantity::HeatPressure, "heat_pressure", "Heat pressure"},
    {Quantity::SoakPressure, "soak_pressure", "Soak pressure"},
    {Quantity::FusePressure, "fuse_pressure", "Fusion pressure"},
    {Quantity::CoolPressure, "cool_pressure", "Cooling pressure"},
    {Quantity::SoakTime, "soak_time", "Soak time"},
    {Quantity::OpenClose, "open_close", "Open/close"},
    {Quantity::FuseTime, "fuse_time", "Fusion time"},
    {Quantity::CoolTime, "cool_time", "Cooling time"},
}};

using Json = nlohmann::json;

constexpr double kMillimetresPerInch = 25.4;
constexpr std::size_t kProcedureSizeLimit = 1u << 20;

// Reads one file's fields, keeping the path of the field being read so
// that a refusal names it.
class Reader {
 public:
  explicit Reader(std::string fileName) : m_fileName(std::move(fileName)) {}

  const std::string& Error() const { return m_error; }
  bool Failed() const { return !m_error.empty(); }

  bool Fail(const std::string& field, const std::string& why) {
    if (m_error.empty()) m_error = m_fileName + ": " + (field.empty() ? "" : field + ": ") + why;
    return false;
  }

  bool Text(const Json& object, const std::string& path, const char* key, std::string& out, bool required) {
    const auto it = object.find(key);
    if (it == object.end()) return required ? Fail(Join(path, key), "missing") : true;
    if (!it->is_string()) return Fail(Join(path, key), "a text is needed");
    out = it->get<std::string>();
    return true;
  }

  bool Number(const Json& object, const std::string& path, const char* key, std::optional<double>& out) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_number()) return Fail(Join(path, key), "a number is needed");
    out = it->get<double>();
    return true;
  }

  bool Source(const Json& object, const std::string& path, ProcedureSource& out) {
    if (!object.is_object()) return Fail(path, "an object with document, edition and clause is needed");
    return Text(object, path, "document", out.document, true) && Text(object, path, "edition", out.edition, true) &&
           Text(object, path, "clause", out.clause, true);
  }

  static std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

 private:
  std::string m_fileName;
  std::string m_error;
};

// Units a file may write a quantity in, each with its factor (and offset)
// to the unit the check works in: °F, psi, seconds.
struct UnitScale {
  double factor = 1, offset = 0;
};

std::optional<UnitScale> ScaleFor(Quantity quantity, std::string_view unit) {
  if (quantity == Quantity::HeaterTemperature) {
    if (unit == "F") return UnitScale{1, 0};
    if (unit == "C") return UnitScale{1.8, 32};
    return std::nullopt;
  }
  if (IsPressure(quantity)) {
    if (unit == "psi") return UnitScale{1, 0};
    // 1 psi = 6894.757 Pa, so 1 MPa (= 1 N/mm²) = 145.0377 psi.
    if (unit == "MPa" || unit == "N/mm2") return UnitScale{145.0377, 0};
    if (unit == "bar") return UnitScale{14.50377, 0};
    return std::nullopt;
  }
  if (unit == "s") return UnitScale{1, 0};
  if (unit == "min") return UnitScale{60, 0};
  return std::nullopt;
}

bool ReadRange(Reader& reader, Quantity quantity, const Json& object, const std::string& path, QuantityRange& out) {
  if (!object.is_object()) return reader.Fail(path, "an object is needed");
  std::string unit;
  if (!reader.Text(object, path, "unit", unit, true)) return false;
  const auto scale = ScaleFor(quantity, unit);
  if (!scale) return reader.Fail(Reader::Join(path, "unit"), "unit \"" + unit + "\" does not fit this quantity");
  const auto value = [&](std::optional<double>& v) {
    if (v) *v = *v * scale->factor + scale->offset;
  };
  const auto difference = [&](std::optional<double>& v) {
    if (v) *v *= scale->factor;
  };

  if (!reader.Number(object, path, "min", out.min) || !reader.Number(object, path, "max", out.max) ||
      !reader.Number(object, path, "warn_margin", out.warnMargin)) {
    return false;
  }
  value(out.min);
  value(out.max);
  difference(out.warnMargin);
  if (out.warnMargin && *out.warnMargin < 0)
    return reader.Fail(Reader::Join(path, "warn_margin"), "may not be negative");

  // So many seconds (or minutes) per inch or per millimetre of wall; the
  // check works per inch.
  for (const auto& [key, inchesPerUnit] :
       {std::pair{"min_per_wall_inch", 1.0}, std::pair{"min_per_wall_mm", 1.0 / kMillimetresPerInch}}) {
    std::optional<double> perWall;
    if (!reader.Number(object, path, key, perWall)) return false;
    if (!perWall) continue;
    const std::string fieldPath = Reader::Join(path, key);
    if (IsPressure(quantity) || quantity == Quantity::HeaterTemperature) {
      return reader.Fail(fieldPath, "only a time can depend on the wall this way");
    }
    if (*perWall <= 0) return reader.Fail(fieldPath, "must be more than 0");
    if (out.minSecondsPerWallInch) return reader.Fail(fieldPath, "give the time per inch or per mm of wall, not both");
    out.minSecondsPerWallInch = *perWall * scale->factor / inchesPerUnit;
  }

  // A table's row sizes are in inches or in millimetres, as its key says;
  // the check compares inches.
  struct TableKey {
    const char* key;
    PipeMeasure measure;
    double inchesPerUnit;
  };
  for (const auto& [key, measure, inchesPerUnit] :
       {TableKey{"by_od_inch", PipeMeasure::OutsideDiameterInches, 1.0},
        TableKey{"by_od_mm", PipeMeasure::OutsideDiameterInches, 1.0 / kMillimetresPerInch},
        TableKey{"by_wall_inch", PipeMeasure::WallInches, 1.0},
        TableKey{"by_wall_mm", PipeMeasure::WallInches, 1.0 / kMillimetresPerInch}}) {
    const auto it = object.find(key);
    if (it == object.end()) continue;
    const std::string tablePath = Reader::Join(path, key);
    if (out.tableBy) return reader.Fail(tablePath, "a quantity has one table only");
    if (!it->is_array() || it->empty()) return reader.Fail(tablePath, "a list of rows is needed");
    out.tableBy = measure;
    double previous = 0;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& row = (*it)[i];
      const std::string rowPath = tablePath + "[" + std::to_string(i) + "]";
      if (!row.is_object()) return reader.Fail(rowPath, "an object with up_to and min or max is needed");
      std::optional<double> upTo;
      LimitRow limit;
      if (!reader.Number(row, rowPath, "up_to", upTo) || !reader.Number(row, rowPath, "min", limit.min) ||
          !reader.Number(row, rowPath, "max", limit.max)) {
        return false;
      }
      if (!upTo) return reader.Fail(Reader::Join(rowPath, "up_to"), "missing");
      if (*upTo <= previous) return reader.Fail(Reader::Join(rowPath, "up_to"), "rows must grow in size");
      if (!limit.min && !limit.max) return reader.Fail(rowPath, "min or max is needed");
      previous = *upTo;
      limit.upTo = *upTo * inchesPerUnit;
      value(limit.min);
      value(limit.max);
      out.table.push_back(limit);
    }
  }
  if (const auto it = object.find("interpolate"); it != object.end()) {
    if (!it->is_boolean()) return reader.Fail(Reader::Join(path, "interpolate"), "true or false is needed");
    if (!out.tableBy) return reader.Fail(Reader::Join(path, "interpolate"), "only a table can be interpolated");
    out.interpolateTable = it->get<bool>();
  }
  if (!out.min && !out.max && !out.tableBy && !out.minSecondsPerWallInch) {
    return reader.Fail(path, "no limit: give min, max, a table or min_per_wall_inch");
  }
  if (out.min && out.max && *out.min > *out.max) return reader.Fail(Reader::Join(path, "min"), "more than max");
  if (const auto it = object.find("source"); it != object.end()) {
    ProcedureSource source;
    if (!reader.Source(*it, Reader::Join(path, "source"), source)) return false;
    out.source = source;
  }
  return true;
}

}  // namespace

std::string_view QuantityKey(Quantity quantity) {
  for (const auto& info : kQuantities) {
    if (info.quantity == quantity) return info.key;
  }
  return {};
}

std::string_view QuantityName(Quantity quantity) {
  for (const auto& info : kQuantities) {
    if (info.quantity == quantity) return info.name;
  }
  return {};
}

std::optional<Quantity> QuantityFromKey(std::string_view key) {
  for (const auto& info : kQuantities) {
    if (info.key == key) return info.quantity;
  }
  return std::nullopt;
}

bool IsPressure(Quantity quantity) {
  return quantity == Quantity::HeatPressure || quantity == Quantity::SoakPressure ||
         quantity == Quantity::FusePressure || quantity == Quantity::CoolPressure;
}

const QuantityRange* Procedure::Find(Quantity quantity) const {
  const auto it = quantities.find(quantity);
  return it == quantities.end() ? nullptr : &it->second;
}

std::optional<Procedure> ParseProcedure(std::string_view text, const std::string& fileName, std::string& error) {
  Reader reader(fileName);
  // No exceptions: a file that is not JSON is a refusal like any other.
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    reader.Fail("", "not a JSON file");
    error = reader.Error();
    return std::nullopt;
  }
  Procedure procedure;
  procedure.file = fileName;
  const auto done = [&]() -> std::optional<Procedure> {
    error = reader.Error();
    return std::nullopt;
  };
  if (!root.is_object()) {
    reader.Fail("", "a JSON object is needed");
    return done();
  }
  if (!reader.Text(root, "", "title", procedure.title, true)) return done();
  const auto source = root.find("source");
  if (source == root.end()) {
    reader.Fail("source", "missing");
    return done();
  }
  if (!reader.Source(*source, "source", procedure.source)) return done();
  if (!reader.Text(root, "", "notes", procedure.notes, false)) return done();

  if (const auto applies = root.find("applies_to"); applies != root.end()) {
    if (!applies->is_object()) {
      reader.Fail("applies_to", "an object is needed");
      return done();
    }
    if (const auto materials = applies->find("materials"); materials != applies->end()) {
      if (!materials->is_array()) {
        reader.Fail("applies_to.materials", "a list of texts is needed");
        return done();
      }
      for (const auto& material : *materials) {
        if (!material.is_string()) {
          reader.Fail("applies_to.materials", "a list of texts is needed");
          return done();
        }
        procedure.materials.push_back(material.get<std::string>());
      }
    }
    if (!reader.Number(*applies, "applies_to", "min_od_inch", procedure.minOdInches) ||
        !reader.Number(*applies, "applies_to", "max_od_inch", procedure.maxOdInches)) {
      return done();
    }
  }

  const auto quantities = root.find("quantities");
  if (quantities == root.end() || !quantities->is_object()) {
    reader.Fail("quantities", quantities == root.end() ? "missing" : "an object is needed");
    return done();
  }
  for (const auto& [key, value] : quantities->items()) {
    const std::string path = "quantities." + key;
    const auto quantity = QuantityFromKey(key);
    if (!quantity) {
      reader.Fail(path, "not a quantity this program checks");
      return done();
    }
    QuantityRange range;
    if (!ReadRange(reader, *quantity, value, path, range)) return done();
    procedure.quantities[*quantity] = std::move(range);
  }
  error.clear();
  return procedure;
}

std::optional<Procedure> LoadProcedureFile(const std::string& path, std::string& error) {
  const auto slash = path.find_last_of('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  // A folder of the user's is outside input: a FIFO or a device among its
  // files is refused rather than waited on, and a procedure is a few
  // kilobytes.
  std::vector<std::uint8_t> bytes;
  if (const int status = ReadFileWhole(path, kProcedureSizeLimit, bytes); status != 0) {
    error = path + ": cannot be read: " + ReadFailureReason(status);
    return std::nullopt;
  }
  auto procedure =
      ParseProcedure(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, error);
  if (procedure) {
    procedure->name = fileName.ends_with(".json") ? fileName.substr(0, fileName.size() - 5) : fileName;
  }
  return procedure;
}

}  // namespace kestrova
