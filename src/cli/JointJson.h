#pragma once

#include <string>

#include "register/JointStore.h"

namespace kestrova {

// One register entry as one JSON object and a line feed, for scripts.
// Keys: date_time, job, joint, operator, machine, pipe, status,
// status_code, family, folder, files, passport, machine_model,
// fusion_spec, identifier, sha256, path, then the key of every value of
// JointValueColumns() in the register's own units (psi, °F, seconds,
// millimetres, counts), whatever pressure unit the user has chosen, so a
// script reads the same numbers on every machine. Anything missing (an
// empty text, a date that is no date, a value the family has not) is null.
std::string JointJsonLine(const JointEntry& entry);

}  // namespace kestrova
