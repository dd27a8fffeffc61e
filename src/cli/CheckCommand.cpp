// kestrova-cli check and procedures: each report measured against a
// fusion procedure, and the procedures there are to choose from.
#include <cstdio>
#include <string_view>

#include "check/JointCheck.h"
#include "check/ProcedureLibrary.h"
#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "platform/Printf.h"
#include "report/CKestrovaDoc.h"
#include "report/FileRead.h"
#include "report/JointRecord.h"
#include "report/PressureUnits.h"

namespace kestrova {
namespace {

// The procedure a joint is checked against when none is named.
constexpr const char* kDefaultProcedure = "generic-pe-butt-fusion";
// A report is a few kilobytes; anything this large is no report.
constexpr std::size_t kReportSizeLimit = 16u << 20;

void Write(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void Say(std::FILE* err, const std::string& text) {
  Write(err, "Procedure Check: " + text + "\n");
  std::fflush(err);
}

// The bytes of a report file, or a sentence why there are none.
std::optional<std::vector<std::uint8_t>> ReadReport(const std::string& path, std::string& why) {
  std::vector<std::uint8_t> bytes;
  if (const int status = ReadFileWhole(path, kReportSizeLimit, bytes); status != 0) {
    why = path + ": " + ReadFailureReason(status);
    return std::nullopt;
  }
  return bytes;
}

std::string JsonNumber(const std::optional<double>& value) {
  return value ? Printf("%.6g", *value) : std::string("null");
}

// The phases found in a data-logger curve (seconds and psi), or why none
// were; nothing for a controller record, which has no curve.
std::string JsonPhases(ReportFamily family, const PhaseSegmentation& phases) {
  if (family == ReportFamily::Controller) return "";
  if (!phases.Found()) return ",\"phases_not_found\":" + JsonString(phases.whyNot);
  std::string text = ",\"phases\":[";
  for (std::size_t i = 0; i < phases.phases.size(); ++i) {
    const FoundPhase& p = phases.phases[i];
    if (i > 0) text += ',';
    text += "{\"phase\":" + JsonString(WeldPhaseName(p.phase)) + ",\"start\":" + JsonNumber(p.start) +
            ",\"duration\":" + JsonNumber(p.duration) + ",\"mean_pressure\":" + JsonNumber(p.meanPressure) + "}";
  }
  return text + "]";
}

std::string JsonLine(const std::string& file, const Procedure& procedure, const JointCheckResult& result) {
  const std::vector<CheckFinding>& findings = result.findings;
  std::string line = "{\"file\":" + JsonString(file) + ",\"procedure\":" + JsonString(procedure.name) +
                     ",\"verdict\":" + JsonString(VerdictName(OverallVerdict(findings))) +
                     JsonPhases(result.family, result.phases) + ",\"findings\":[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const CheckFinding& f = findings[i];
    if (i > 0) line += ',';
    line += "{\"quantity\":" + JsonString(QuantityKey(f.quantity)) +
            ",\"verdict\":" + JsonString(VerdictName(f.verdict)) + ",\"sentence\":" + JsonString(f.sentence) +
            ",\"actual\":" + JsonNumber(f.actual) + ",\"target\":" + JsonNumber(f.target) +
            ",\"min\":" + JsonNumber(f.min) + ",\"max\":" + JsonNumber(f.max) + "}";
  }
  return line + "]}\n";
}

std::string TableBlock(const std::string& file, const Procedure& procedure, const std::vector<CheckFinding>& findings) {
  std::string block = file + ": " + std::string(VerdictName(OverallVerdict(findings))) + " (" + procedure.name + "; " +
                      CheckedCountText(findings) + ")\n";
  for (const auto& f : findings)
    block += Printf("  %-11s %s\n", std::string(VerdictName(f.verdict)).c_str(), f.sentence.c_str());
  return block;
}

int RunCheck(const CliOptions& o, CliContext& c) {
  const ProcedureLibrary library = ProcedureLibrary::ForThisProgram();
  for (const auto& problem : library.Problems()) Say(c.err, problem);
  const std::string name = o.check.procedure.value_or(kDefaultProcedure);
  const Procedure* procedure = library.Find(name);
  if (procedure == nullptr) {
    Say(c.err, "no procedure named " + name + " (kestrova-cli procedures lists them)");
    return kExitUsage;
  }
  CheckOptions options;
  options.pressureUnit = o.pressureUnit.value_or(c.stored.GetProfileInt(kSettingsSection, kKeyPressureUnit, kUnitPsi));
  bool failed = false;
  for (const auto& path : o.operands) {
    std::string why;
    const auto bytes = ReadReport(path, why);
    std::optional<JointCheckResult> result;
    if (bytes) {
      result = CheckReport(*bytes, *procedure, options, why);
      if (!result) why = path + ": " + why;
    }
    if (!result) {
      Say(c.err, why);
      failed = true;
      continue;
    }
    const auto& findings = result->findings;
    failed = failed || OverallVerdict(findings) == Verdict::Fail;
    Write(c.out,
          o.check.format == "json" ? JsonLine(path, *procedure, *result) : TableBlock(path, *procedure, findings));
  }
  std::fflush(c.out);
  return failed ? kExitFailed : kExitDone;
}

int RunProcedures(const CliOptions&, CliContext& c) {
  const ProcedureLibrary library = ProcedureLibrary::ForThisProgram();
  for (const auto& problem : library.Problems()) Say(c.err, problem);
  for (const auto& p : library.Procedures()) {
    Write(c.out, p.name + "\t" + p.title + "\t" + p.source.document + ", " + p.source.edition + ", " + p.source.clause +
                     "\t" + p.file + "\n");
  }
  std::fflush(c.out);
  return kExitDone;
}

}  // namespace

CliCommand CheckCommandRow() {
  return {"check",
          {"kestrova-cli check   [--procedure NAME] [--format table|json] [--unit " + PressureUnitWords("|", "|") +
           "] FILE..."},
          "check    measures each joint against a fusion procedure (default:\n"
          "         generic-pe-butt-fusion): one finding a quantity, PASS, WARN, FAIL or\n"
          "         NOT CHECKED, with the reason, pressures in the unit; a data\n"
          "         logger's from the phases found in its pressure curve; exit 1\n"
          "         when a joint fails\n",
          {ValueOption("--procedure", "NAME", "the procedure to check against (kestrova-cli procedures)",
                       "--procedure takes a procedure's name",
                       [](CliOptions& o, std::string_view name) {
                         if (name.empty()) return false;
                         o.check.procedure = std::string(name);
                         return true;
                       }),
           ValueOption("--format", "table|json", "a table (the default) or JSON lines", "--format takes table or json",
                       [](CliOptions& o, std::string_view format) {
                         if (format != "table" && format != "json") return false;
                         o.check.format = std::string(format);
                         return true;
                       }),
           UnitOption()},
          [](const CliOptions& o) -> std::string { return o.operands.empty() ? "check needs a report file" : ""; },
          RunCheck};
}

CliCommand ProceduresCommandRow() {
  return {"procedures",
          {"kestrova-cli procedures"},
          "procedures  lists the procedures check can use, one a line: name, title,\n"
          "         source (document, edition, clause) and file\n",
          {},
          [](const CliOptions& o) -> std::string {
            return o.operands.empty() ? "" : "unknown word '" + o.operands.front() + "' for procedures";
          },
          RunProcedures};
}

}  // namespace kestrova
