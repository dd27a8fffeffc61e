#include "cli/Cli.h"

#include <string>
#include <string_view>
#include <vector>

#include "KestrovaVersion.h"
#include "cli/CliText.h"
#include "cli/CsvCommand.h"
#include "cli/DevicesCommand.h"
#include "cli/DownloadCommand.h"
#include "cli/ExtractCommand.h"
#include "cli/JointsCommand.h"
#include "cli/PrintCommand.h"
#include "cli/RenderCommand.h"
#include "cli/ReportCommand.h"
#include "cli/SampleCsvCommand.h"
#include "cli/SamplesCommand.h"
#include "cli/ZmodemCommand.h"
#include "platform/OverlayProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/PressureUnits.h"

namespace kestrova {
namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  kestrova-cli lines   [--unit psi|bar|kgcm2] [--date mdy|dmy] [--search-range P] [--cp1252] FILE\n"
    "  kestrova-cli info    [--search-range P] FILE\n"
    "  kestrova-cli csv     [--samples] [--unit psi|bar|kgcm2] [--date mdy|dmy] [--report-folder DIR] FILE...\n"
    "  kestrova-cli render  [--unit psi|bar|kgcm2] [--date mdy|dmy] [--search-range P] [--analyzer A,B]\n"
    "                       [--printing] (--display-list | -o OUT.png | -o OUT.pdf) FILE\n"
    "  kestrova-cli print   [--many | --four-up] [--unit psi|bar|kgcm2] [--date mdy|dmy] [--search-range P]\n"
    "                       (-o OUT.pdf | --printer NAME) FILE...\n"
    "  kestrova-cli extract [--report-folder DIR] [--folder NAME] DOWNLOAD...\n"
    "  kestrova-cli download --equipment quarn|quillet [--port 1-4 | --device PATH]\n"
    "                       [--report-folder DIR] [--folder NAME] [--timeout SECONDS] [--verify-blocks]\n"
    "                       [--trace FILE]\n"
    "  kestrova-cli zmodem receive --device PATH [--baud N] [--dir DIR] [--trace FILE]\n"
    "  kestrova-cli zmodem send    --device PATH [--baud N] [--trace FILE] FILE...\n"
    "  kestrova-cli joints  [--job J] [--joint N] [--operator O] [--machine M] [--pipe P] [--folder F]\n"
    "                       [--text T] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--family F] [--status S]\n"
    "                       [--duplicates] [--sort COLUMN] [--descending] [--format table|csv|json]\n"
    "                       [--unit psi|bar|kgcm2] [--unreadable] [--database LOCATION]\n"
    "  kestrova-cli joints scan [--rebuild] [--report-folder DIR] [--database LOCATION] [DIR]\n"
    "  kestrova-cli devices\n"
    "  kestrova-cli samples DIR\n"
    "  kestrova-cli --help | --version\n"
    "\n"
    "lines    prints every report line of a joint report file (.wdx), in UTF-8\n"
    "         or, with --cp1252, as the report's own Windows-1252 bytes\n"
    "info     prints what the report holds as one JSON object\n"
    "render   prints the report page as drawing primitives in page units\n"
    "         (thousandths of an inch), one a line, or draws it into a PNG\n"
    "         (150 dpi) or a one-page US Letter PDF; --printing draws it as on\n"
    "         paper; --analyzer draws the analyzer page for the samples A and B\n"
    "print    prints the report files as on paper, one page a report (--many,\n"
    "         the default) or four machine-controller reports a page (--four-up),\n"
    "         into one PDF file or to a printer queue by name; a file that cannot\n"
    "         be opened is skipped, a data-logger report ends a four-up job (the\n"
    "         pages before it stay), and either makes the exit status 1\n"
    "csv      writes a CSV file of each machine-controller report into the\n"
    "         report folder's CSV folder, and prints each path; with --samples,\n"
    "         the sample series of each data-logger report instead (\"... samples.csv\":\n"
    "         time in seconds to a tenth, pressure in the unit, psi whole, bar and\n"
    "         kg/cm\u00b2 to a tenth); a machine-controller report is refused (exit 1)\n"
    "extract  writes every joint record of each download (data.qn, Report.dat,\n"
    "         *.rda, old request-protocol files) as a report file into a new\n"
    "         download folder of the report folder, and prints each path\n"
    "download downloads the joint records of the connected equipment (the port\n"
    "         of the settings, or --port / --device) and extracts them into a new\n"
    "         download folder of the report folder, and prints each report's path;\n"
    "         it gives up after --timeout seconds (120) without a valid reply (or,\n"
    "         from the data logger, without the transfer moving on), or on Ctrl-C;\n"
    "         --verify-blocks asks the request-protocol equipment for each block\n"
    "         twice and takes it only when both replies agree (the setting\n"
    "         \"Verify Blocks\" makes that the default)\n"
    "--trace  writes every byte of the session both ways into FILE, one line a\n"
    "         write or a millisecond's input: \"MS > HEX...\" sent, \"MS < HEX...\"\n"
    "         received\n"
    "devices  lists the serial devices found, one a line: the path to give to\n"
    "         --device (the /dev/serial/by-id link when there is one), a tab, the\n"
    "         adapter's description (empty when the system gives none), a tab,\n"
    "         the kernel name (ttyUSB0); adapters first, then the built-in ports;\n"
    "         when none is found it prints nothing and says so on stderr (exit 0)\n"
    "zmodem receive  receives every file a ZMODEM sender offers on the tty\n"
    "         device into DIR (default: the current folder); 9600 baud by default;\n"
    "         an offer whose name cannot be used is refused and said on stderr\n"
    "zmodem send  sends the files to a ZMODEM receiver on the tty device, each\n"
    "         under its plain file name; 9600 baud by default\n"
    "joints   lists the joints of the joint register that match every filter\n"
    "         given (texts match literally, as a part, without regard to case;\n"
    "         --text looks in job, joint, operator, machine and passport), sorted\n"
    "         by date and time (--sort date|job|joint|operator|machine|pipe|status|\n"
    "         family|folder|files), as a table with the counts on its last line,\n"
    "         the summary CSV (RFC 4180, UTF-8, one row a joint with its target and\n"
    "         actual values in the unit) or JSON lines (values in psi, \u00b0F and\n"
    "         seconds); --duplicates keeps the joints held by more than one file\n"
    "         (the table lists their files). Files of the register that are no\n"
    "         report are listed on stderr after a table, after csv or json only\n"
    "         with --unreadable. The register is --database (a SQLite file or a\n"
    "         postgresql:// connection string, its password best kept in\n"
    "         ~/.pgpass), else the setting, else the default SQLite file\n"
    "joints scan  indexes the report files under DIR (default: the report folder)\n"
    "         into the register: new and changed files are read, files gone are\n"
    "         dropped; --rebuild starts the register afresh (a damaged SQLite file\n"
    "         is set aside, never deleted)\n"
    "extract and download add the reports they write to the register\n"
    "samples  writes one sample report of every equipment family into DIR and\n"
    "         sample downloads into DIR/downloads\n"
    "\n"
    "The pressure unit, date format and search range default to the user's\n"
    "settings (search range 100); options override them for this run only.\n"
    "Exit status: 0 done, 1 the work failed, 2 bad usage.\n";

}  // namespace

void ApplyOverrides(const CliOptions& options, OverlayProfile& profile) {
  if (options.pressureUnit) profile.Override(kSettingsSection, kKeyPressureUnit, std::to_string(*options.pressureUnit));
  if (options.dateFormat) profile.Override(kSettingsSection, kKeyDateFormat, std::to_string(*options.dateFormat));
  if (options.reportFolder) {
    std::string folder = *options.reportFolder;
    if (!folder.ends_with('/')) folder += '/';
    profile.Override(kSettingsSection, kKeyReportFolder, folder);
  }
}

CliParse ParseCli(const std::vector<std::string>& args) {
  CliParse result;
  CliOptions& o = result.options;
  if (args.empty()) {
    result.error = "no command given";
    return result;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    o.command = "help";
    return result;
  }
  if (args[0] == "--version") {
    o.command = "version";
    return result;
  }
  if (args[0] == "joints") return ParseJoints(args);
  o.command = args[0];
  const bool render = o.command == "render";
  const bool print = o.command == "print";
  const bool report = o.command == "lines" || o.command == "info" || render;
  const bool extract = o.command == "extract";
  const bool csv = o.command == "csv";
  const bool zmodem = o.command == "zmodem";
  const bool download = o.command == "download";
  const bool devices = o.command == "devices";
  if (!report && !print && !extract && !csv && !zmodem && !download && !devices && o.command != "samples") {
    result.error = "unknown command '" + o.command + "'";
    return result;
  }

  std::size_t first = 1;
  if (zmodem) {
    if (args.size() < 2 || (args[1] != "receive" && args[1] != "send")) {
      result.error = "zmodem takes receive or send";
      return result;
    }
    o.command = "zmodem " + args[1];
    first = 2;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& word = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (word == "--") {
      o.operands.insert(o.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    if (render && word == "-o") {
      const auto v = value();
      if (!v || RenderFileKindOf(*v) == RenderFileKind::kNone) {
        result.error = "-o takes a file name ending in .png or .pdf";
        return result;
      }
      o.output = *v;
      continue;
    }
    if (print && word == "-o") {
      const auto v = value();
      if (!v || RenderFileKindOf(*v) != RenderFileKind::kPdf) {
        result.error = "-o takes a file name ending in .pdf";
        return result;
      }
      o.output = *v;
      continue;
    }
    if (!word.starts_with("--") || word == "-") {
      o.operands.push_back(word);
      continue;
    }
    const bool takesUnits = o.command == "lines" || csv || render || print;
    if (word == "--unit" && takesUnits) {
      const auto v = value();
      const PressureUnitInfo* unit = v ? PressureUnitOfWord(*v) : nullptr;
      if (unit != nullptr)
        o.pressureUnit = unit->setting;
      else
        result.error = "--unit takes " + PressureUnitWords(", ", " or ");
    } else if (word == "--date" && takesUnits) {
      const auto v = value();
      if (v == "mdy")
        o.dateFormat = 0;
      else if (v == "dmy")
        o.dateFormat = 1;
      else
        result.error = "--date takes mdy or dmy";
    } else if (word == "--search-range" && (report || print)) {
      const auto v = value();
      const auto percent = v ? ParseInt(*v) : std::nullopt;
      // The toolbar offers 5 to 100 per cent in steps of 5.
      if (percent && *percent >= 5 && *percent <= 100 && *percent % 5 == 0)
        o.searchRange = *percent;
      else
        result.error = "--search-range takes a percentage from 5 to 100 in steps of 5";
    } else if (word == "--samples" && csv) {
      o.samples = true;
    } else if (word == "--cp1252" && o.command == "lines") {
      o.cp1252 = true;
    } else if (word == "--printing" && render) {
      o.printing = true;
    } else if (word == "--display-list" && render) {
      o.displayList = true;
    } else if (word == "--analyzer" && render) {
      const auto v = value();
      const auto points = v ? ParsePointPair(*v) : std::nullopt;
      // B is checked against the sample count after the load.
      if (points && points->first >= 1 && points->first < points->second)
        o.analyzerPoints = points;
      else
        result.error = "--analyzer takes two sample numbers A,B with 1 <= A < B";
    } else if (word == "--many" && print) {
      o.many = true;
    } else if (word == "--four-up" && print) {
      o.fourUp = true;
    } else if (word == "--printer" && print) {
      const auto v = value();
      if (v && !v->empty())
        o.printer = *v;
      else
        result.error = "--printer takes a printer name";
    } else if (word == "--equipment" && download) {
      const auto v = value();
      if (v == "quarn" || v == "quillet")
        o.equipment = *v;
      else
        result.error = "--equipment takes quarn or quillet";
    } else if (word == "--port" && download) {
      const auto v = value();
      const auto port = v ? ParseInt(*v) : std::nullopt;
      if (port && *port >= 1 && *port <= 4)
        o.port = *port;
      else
        result.error = "--port takes 1, 2, 3 or 4";
    } else if (word == "--timeout" && download) {
      const auto v = value();
      const auto seconds = v ? ParseInt(*v) : std::nullopt;
      if (seconds && *seconds > 0)
        o.timeoutSeconds = *seconds;
      else
        result.error = "--timeout takes a number of seconds";
    } else if (word == "--verify-blocks" && download) {
      o.verifyBlocks = true;
    } else if (word == "--device" && (zmodem || download)) {
      const auto v = value();
      if (v && !v->empty())
        o.device = *v;
      else
        result.error = "--device takes a tty device path";
    } else if (word == "--trace" && (zmodem || download)) {
      const auto v = value();
      if (v && !v->empty())
        o.trace = *v;
      else
        result.error = "--trace takes a file name";
    } else if (word == "--baud" && zmodem) {
      const auto v = value();
      const auto baud = v ? ParseInt(*v) : std::nullopt;
      if (baud && *baud > 0)
        o.baud = *baud;
      else
        result.error = "--baud takes a baud rate";
    } else if (word == "--dir" && o.command == "zmodem receive") {
      const auto v = value();
      if (v && !v->empty())
        o.dir = *v;
      else
        result.error = "--dir takes a folder";
    } else if (word == "--report-folder" && (extract || csv || download)) {
      const auto v = value();
      if (v && !v->empty())
        o.reportFolder = *v;
      else
        result.error = "--report-folder takes a folder";
    } else if (word == "--folder" && (extract || download)) {
      const auto v = value();
      if (v)
        o.folderName = *v;
      else
        result.error = "--folder takes a folder name";
    } else {
      result.error = "unknown option '" + word + "' for " + o.command;
    }
    if (!result.error.empty()) return result;
  }
  if (zmodem) {
    if (!o.device)
      result.error = o.command + " needs --device PATH";
    else if (o.command == "zmodem receive" && !o.operands.empty())
      result.error = "zmodem receive takes no files";
    else if (o.command == "zmodem send" && o.operands.empty())
      result.error = "zmodem send takes one or more files";
  } else if (download) {
    if (!o.equipment)
      result.error = "download needs --equipment quarn|quillet";
    else if (o.port && o.device)
      result.error = "download takes --port or --device, not both";
    else if (!o.operands.empty())
      result.error = "download takes no files";
  } else if (devices) {
    if (!o.operands.empty()) result.error = "devices takes no arguments";
  } else if (print) {
    if (o.many && o.fourUp)
      result.error = "print takes --many or --four-up, not both";
    else if (o.output.has_value() == o.printer.has_value())
      result.error = "print needs -o OUT.pdf or --printer NAME, not both";
    else if (o.operands.empty())
      result.error = "print takes one or more report files";
  } else if (extract || csv) {
    if (o.operands.empty()) {
      result.error = extract ? "extract takes one or more downloaded files" : "csv takes one or more report files";
    }
  } else if (render && o.displayList == o.output.has_value()) {
    result.error = "render needs --display-list or -o OUT.png|OUT.pdf, not both";
  } else if (o.operands.size() != 1) {
    result.error = o.command == "samples" ? "samples takes one folder" : o.command + " takes one report file";
  }
  return result;
}

int RunCli(const std::vector<std::string>& args, Profile& stored, std::FILE* out, std::FILE* err,
           const SerialDeviceRoots& roots) {
  const CliParse parse = ParseCli(args);
  if (!parse.error.empty()) {
    Write(err, "kestrova-cli: " + parse.error + "\n\n" + kUsage);
    return kExitUsage;
  }
  const CliOptions& options = parse.options;
  if (options.command == "help") {
    Write(out, kUsage);
    return kExitDone;
  }
  if (options.command == "version") {
    Write(out, std::string("kestrova-cli ") + VersionText() + "\n");
    return kExitDone;
  }
  if (options.command == "samples") return RunSamples(options, out, err);
  if (options.command == "devices") return RunDevices(roots, out, err);
  if (options.command == "joints") return RunJoints(options, stored, out, err);
  if (options.command == "extract") return RunExtract(options, stored, out, err);
  if (options.command == "csv" && options.samples) return RunSampleCsv(options, stored, out, err);
  if (options.command == "csv") return RunCsv(options, stored, out, err);
  if (options.command == "print") return RunPrint(options, stored, out, err);
  if (options.command == "download") return RunDownload(options, stored, out, err);
  if (options.command == "zmodem receive") return RunZmodemReceive(options, out, err);
  if (options.command == "zmodem send") return RunZmodemSend(options, err);
  return RunReport(options, stored, out, err);
}

}  // namespace kestrova