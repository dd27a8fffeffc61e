#include "cli/ReportCommand.h"

#include <string>
#include <string_view>

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "cli/Json.h"
#include "cli/RenderCommand.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "report/CKestrovaDoc.h"
#include "report/JointRecord.h"
#include "report/PressureUnits.h"
#include "report/RecordLayout.h"

namespace kestrova {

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
  json += ",\"family\":" + JsonString(FamilyName(FamilyOf(identifier)));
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

namespace {

std::string OneReportFile(const CliOptions& o) {
  return o.operands.size() == 1 ? "" : o.command + " takes one report file";
}

int RunOneReport(const CliOptions& o, CliContext& c) {
  return RunReport(o, c.stored, c.out, c.err);
}

}  // namespace

CliCommand LinesCommandRow() {
  return {"lines",
          {"kestrova-cli lines   [--unit " + PressureUnitWords("|", "|") +
           "] [--date mdy|dmy] [--search-range P] [--cp1252] FILE"},
          "lines    prints every report line of a joint report file (.wdx), in UTF-8\n"
          "         or, with --cp1252, as the report's own Windows-1252 bytes\n",
          {UnitOption(), DateOption(), SearchRangeOption(),
           FlagOption("--cp1252", "the report's own Windows-1252 bytes instead of UTF-8",
                      [](CliOptions& o) { o.cp1252 = true; })},
          OneReportFile,
          RunOneReport};
}

CliCommand InfoCommandRow() {
  return {"info",
          {"kestrova-cli info    [--search-range P] FILE"},
          "info     prints what the report holds as one JSON object\n",
          {SearchRangeOption()},
          OneReportFile,
          RunOneReport};
}

}  // namespace kestrova
