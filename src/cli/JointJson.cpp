#include "cli/JointJson.h"

#include <cmath>

#include "cli/Json.h"
#include "platform/Printf.h"
#include "register/JointValues.h"

namespace kestrova {
namespace {

std::string TextOrNull(const std::string& utf8) {
  return utf8.empty() ? std::string("null") : JsonString(utf8);
}

std::string Number(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == std::floor(value) && std::fabs(value) < 1e15) return Printf("%.0f", value);
  return Printf("%.10g", value);
}

}  // namespace

std::string JointJsonLine(const JointEntry& e) {
  std::string json = "{\"date_time\":" + TextOrNull(e.dateTime);
  json += ",\"job\":" + TextOrNull(e.job);
  json += ",\"joint\":" + (e.jointNumber ? std::to_string(*e.jointNumber) : std::string("null"));
  json += ",\"operator\":" + TextOrNull(e.employee);
  json += ",\"machine\":" + TextOrNull(e.machineId);
  json += ",\"pipe\":" + TextOrNull(e.pipe);
  json += ",\"status\":" + TextOrNull(e.status);
  json += ",\"status_code\":" + (e.statusCode ? std::to_string(*e.statusCode) : std::string("null"));
  json += ",\"family\":" + JsonString(FamilyName(e.family));
  json += ",\"folder\":" + TextOrNull(e.folder);
  json += ",\"files\":" + std::to_string(e.fileCount);
  json += ",\"passport\":" + TextOrNull(e.passport);
  json += ",\"machine_model\":" + TextOrNull(e.machineModel);
  json += ",\"fusion_spec\":" + TextOrNull(e.fusionSpec);
  json += ",\"identifier\":" + TextOrNull(e.identifier);
  json += ",\"sha256\":" + TextOrNull(e.sha256);
  json += ",\"path\":" + TextOrNull(e.path);
  const auto columns = JointValueColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    json += ",\"";
    json += columns[i].key;
    json += "\":";
    json += i < e.values.size() && e.values[i] ? Number(*e.values[i]) : std::string("null");
  }
  json += ",\"check\":" + JsonString(e.checkVerdict);
  json += ",\"check_procedure\":" + TextOrNull(e.checkProcedure);
  json += ",\"check_finding\":" + TextOrNull(e.checkSentence);
  json += "}\n";
  return json;
}

}  // namespace kestrova
