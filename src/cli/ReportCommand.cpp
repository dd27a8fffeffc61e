#include "cli/ReportCommand.h"

#include <string>
#include <string_view>

#include "cli/CliText.h"
#include "cli/Json.h"
#include "cli/RenderCommand.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordLayout.h"

namespace kestrova {
namespace {

std::string_view FamilyName(std::string_view identifier) {
  switch (FamilyOf(identifier)) {
    case ReportFamily::Controller:
      return "controller";
    case ReportFamily::LoggerPacked:
      return "logger-packed";
    case ReportFamily::LoggerFixed:
      break;
  }
  return "logger-fixed";
}

}  // namespace

int RunReport(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  CKestrovaDoc doc(profile, prompts);
  if (options.searchRange) doc.SetSearchRange(*options.searchRange);
  const std::string& file = options.operands.front();
  if (!doc.OnOpenDocument(file)) return kExitFailed;

  if (options.command == "render") return RunRender(doc, options, out, err);
  if (options.command == "lines") {
    for (const std::string& line : doc.m_reportLines) {
      Write(out, options.cp1252 ? line : Cp1252ToUtf8(line));
      Write(out, "\n");
    }
    return kExitDone;
  }

  const std::string identifier = doc.GetReportIdentifier();
  std::string json = "{\"file\":" + JsonString(file);
  json += ",\"identifier\":" + JsonString(Cp1252ToUtf8(identifier));
  json += ",\"family\":" + JsonString(FamilyName(identifier));
  json += ",\"record_length\":" + std::to_string(doc.m_nRecordLength);
  json += ",\"sample_count\":" + std::to_string(doc.m_nSampleCount);
  json += ",\"max_pressure\":" + std::to_string(doc.m_nMaxPressure);
  json += ",\"front_end_end\":" + std::to_string(doc.m_nFrontEndEnd);
  json += ",\"last_front_end_end\":" + std::to_string(doc.m_nLastFrontEndEnd);
  json += ",\"lines\":[";
  for (std::size_t i = 0; i < doc.m_reportLines.size(); ++i) {
    if (i != 0) json += ',';
    json += JsonString(Cp1252ToUtf8(doc.m_reportLines[i]));
  }
  json += "]}\n";
  Write(out, json);
  return kExitDone;
}
}  // namespace kestrova
