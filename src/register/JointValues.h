#pragma once

#include <optional>
#include <span>
#include <vector>

#include "report/JointRecord.h"

namespace kestrova {

// The target and actual values the register keeps of every joint, for the
// summary CSV and for checks: one fixed list of columns, each a number in
// one unit (psi, °F, seconds, millimetres, a count) or missing where the family or the record
// has no such value.
enum class ValueKind { Pressure, Temperature, Seconds, Millimetres, Count };
struct JointValueColumn {
  const char* key;     // the database column
  const char* header;  // the summary CSV's header, without the unit
  ValueKind kind;
};
std::span<const JointValueColumn> JointValueColumns();

// The values of a record in the order of JointValueColumns().
std::vector<std::optional<double>> JointValuesOf(const JointRecord& record);

}  // namespace kestrova
