#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "register/JointStore.h"

namespace kestrova {

// The summary CSV of register entries: one header row, then one row a
// joint; RFC 4180 (CR LF line ends, an item quoted only when it holds a
// comma, a double quote, CR or LF) in UTF-8, as spreadsheets and scripts
// read it.
//
// The columns: Date and Time, Job, Joint, Operator, Machine, Pipe, Status,
// Family, Folder, Files (how many files hold the joint), Passport, Machine
// Model, Fusion Spec/Material, Identifier, SHA-256, Path, then every value
// of JointValueColumns() with its unit in its header. Pressures are in the
// chosen pressure unit (psi whole or to a tenth, bar and kg/cm² to a
// tenth); temperatures follow the report's rule for that unit: °F with psi,
// °C (whole degrees, as the report converts them) with bar and kg/cm².
// Seconds are as they are (whole, or to a tenth for a recording's
// length), millimetres to a tenth. A missing value is an empty item.

// One item as RFC 4180 writes it.
std::string SummaryCsvItem(std::string_view utf8);

// The header row, CR LF included. pressureUnit is the setting of a row of
// kPressureUnits (report/PressureUnits.h).
std::string SummaryCsvHeader(int pressureUnit);

// One joint's row, CR LF included. Values missing from the entry's list
// (a shorter list than the columns) are empty items.
std::string SummaryCsvRow(const JointEntry& entry, int pressureUnit);

// The header and one row a joint.
std::string SummaryCsv(const std::vector<JointEntry>& entries, int pressureUnit);

}  // namespace kestrova
