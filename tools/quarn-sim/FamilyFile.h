#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrova::quarnsim {

// The families the equipment can hold, by report identifier.
inline constexpr std::string_view kFamilies[] = {"QBX KE", "QBX YF", "Zvk KE"};
bool IsFamily(std::string_view identifier);

// A "data.qn" of `records` joints of the family, built as the equipment
// would leave it: fixed data-logger records with a weld curve for the "QBX"
// families, machine-controller records for "Zvk KE". The joints of one file
// differ a little, as the joints of one working day do: joint numbers 1 to
// `records`, a few minutes apart, each curve with its own noise.
std::vector<std::uint8_t> BuildFamilyFile(std::string_view identifier, int records);

}  // namespace kestrova::quarnsim
