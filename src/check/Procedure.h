#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Where a procedure or one of its numbers comes from: a standard or a pipe
// maker's document, its edition and the clause or table that gives it.
struct ProcedureSource {
  std::string document, edition, clause;
};

// What a limit depends on, when it is not one number for every pipe.
enum class PipeMeasure { OutsideDiameterInches, WallInches };

// One row of a table by pipe size: applies to pipes whose measure is at
// most upTo (the first row that fits is taken).
struct LimitRow {
  double upTo = 0;
  std::optional<double> min, max;
};

// The allowed range of one quantity for the procedure, in the quantity's
// unit (°F, interfacial psi, seconds, inches), whatever units the file
// wrote them in. A limit is either a plain number, a row of a table by
// outside diameter or wall, or so many seconds per inch of wall (heat
// soak, cooling). A margin inside either limit makes a WARN.
struct QuantityRange {
  std::optional<double> min, max;
  std::optional<PipeMeasure> tableBy;
  std::vector<LimitRow> table;
  std::optional<double> minSecondsPerWallInch;
  // The table's rows are points of a line rather than steps: between the
  // previous row's size and this row's, the limit runs straight from the
  // previous row's value to this row's (the first row holds for every
  // smaller pipe). Codes that tabulate by wall thickness mean their tables
  // this way; read as steps, a row's value is its largest wall's.
  bool interpolateTable = false;
  std::optional<double> warnMargin;
  std::optional<ProcedureSource> source;  // when the number has a clause of its own
};

// The quantities a procedure can give; a procedure gives those its source
// gives and leaves the rest out.
enum class Quantity {
  HeaterTemperature,
  HeatPressure,
  SoakPressure,
  FusePressure,
  CoolPressure,
  SoakTime,
  OpenClose,
  FuseTime,
  CoolTime,
};

// The key of a quantity in a procedure file ("heater_temperature", ...)
// and its name in a sentence ("Heater temperature").
std::string_view QuantityKey(Quantity quantity);
std::string_view QuantityName(Quantity quantity);
std::optional<Quantity> QuantityFromKey(std::string_view key);
bool IsPressure(Quantity quantity);

struct Procedure {
  std::string name;   // the file's name without ".json", how a user chooses it
  std::string title;  // a line for lists
  ProcedureSource source;
  std::string notes;                   // what the procedure leaves out and why, for lists and the README
  std::vector<std::string> materials;  // empty: any
  std::optional<double> minOdInches, maxOdInches;
  std::map<Quantity, QuantityRange> quantities;
  std::string file;  // where it was read from

  const QuantityRange* Find(Quantity quantity) const;
};

// Reads a procedure from the text of a JSON file. A malformed file gives
// nothing and sets `error` to a sentence naming the file and the field
// ("generic.json: quantities.open_close.max: a number is needed").
std::optional<Procedure> ParseProcedure(std::string_view text, const std::string& fileName, std::string& error);
// Reads the file at `path`; the procedure's name is the file's name
// without its ".json".
std::optional<Procedure> LoadProcedureFile(const std::string& path, std::string& error);

}  // namespace kestrova
