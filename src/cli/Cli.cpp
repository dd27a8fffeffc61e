#include "cli/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "KestrovaVersion.h"
#include "cli/DevicesCommand.h"
#include "cli/DownloadCommand.h"
#include "cli/GivenFolderName.h"
#include "cli/JointsCommand.h"
#include "cli/Json.h"
#include "cli/PrintCommand.h"
#include "cli/RenderCommand.h"
#include "cli/SampleCsvCommand.h"
#include "cli/TraceFile.h"
#include "comlink/LinkChannel.h"
#include "comlink/PosixSerialPort.h"
#include "download/DownloadReasons.h"
#include "extract/DownloadBuilder.h"
#include "extract/ExtractSession.h"
#include "extract/FolderNameDialog.h"
#include "platform/Clock.h"
#include "platform/OverlayProfile.h"
#include "platform/Printf.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/TickClock.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordLayout.h"
#include "report/ReportFolder.h"
#include "report/SampleReports.h"
#include "view/CsvConversion.h"
#include "zmodem/ZmodemTransfer.h"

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

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "A,B": two integers and nothing else.
std::optional<std::pair<int, int>> ParsePointPair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = ParseInt(text.substr(0, comma));
  const auto b = ParseInt(text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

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

void Write(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// The user's settings with this run's options laid over them.

void WriteLines(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    Write(out, line);
    Write(out, "\n");
  }
}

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

int RunSamples(const CliOptions& options, std::FILE* out, std::FILE* err) {
  const std::string& folder = options.operands.front();
  std::vector<std::string> written;
  int status = WriteSampleReports(folder, written);
  if (status == 0) status = WriteSampleDownloads(folder + (folder.ends_with('/') ? "" : "/") + "downloads", written);
  for (const std::string& path : written) {
    Write(out, path);
    Write(out, "\n");
  }
  if (status != 0) {
    StreamPrompts(err).Message(
        "Could not write the samples into " + Utf8ToCp1252(folder) + ": " + std::strerror(-status), {},
        PromptIcon::Stop);
    return kExitFailed;
  }
  return kExitDone;
}

int RunCsv(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  CKestrovaDoc doc(profile, prompts);
  ReportFolder reportFolder(profile, prompts);
  const CsvConversionResult result = CsvConversion(doc, reportFolder, prompts).Run(options.operands);
  WriteLines(out, result.written);
  return result.stoppedAt.empty() && result.failures == 0 ? kExitDone : kExitFailed;
}

// Shows which file is coming and how far it is, on a terminal only.
class TerminalProgress final : public TransferStatus {
 public:
  explicit TerminalProgress(std::FILE* err) : err_(err), show_(::isatty(::fileno(err)) != 0) {
    wantsMessages = false;  // Message is not shown
  }
  void Progress(int) override {
    if (!show_ || fileName == "<None>" || fileName == "<none>" || fileName.empty()) return;
    const auto now = MonotonicClock::Instance().NowMs();
    if (now - shownAt_ < 200) return;
    shownAt_ = now;
    // Offered names are Windows-1252 text; names sent are this system's own.
    const std::string name = direction == 1 ? fileName : Cp1252ToUtf8(fileName);
    std::fprintf(err_, "\r%s: %ld of %ld bytes", name.c_str(), position, fileSize);
    std::fflush(err_);
    dirty_ = true;
  }
  ~TerminalProgress() override {
    if (dirty_) std::fputc('\n', err_);
  }
  // Said as it happens, terminal or not: the file will be missing.
  void OfferRefused(const RefusedOffer& offer) override {
    if (std::exchange(dirty_, false)) std::fputc('\n', err_);
    std::fprintf(err_, "Offered file not taken: %s\n", RefusedOfferText(offer).c_str());
    std::fflush(err_);
  }

 private:
  std::FILE* err_;
  bool show_;
  bool dirty_ = false;
  std::uint64_t shownAt_ = 0;
};

// Opens the device and sets its speed: false (with the message shown)
// when either fails.
bool OpenLine(const CliOptions& options, SerialLink& port, LinkChannel& channel, Prompts& prompts) {
  if (port.LastError() != 0) {
    prompts.Message(Printf("Could not open %s.  (Error Code: %d)\n%s", options.device->c_str(), port.LastError(),
                           port.SystemReason().c_str()),
                    {}, PromptIcon::Stop);
    return false;
  }
  if (options.baud && channel.Settings() != nullptr) {
    if (const int status = channel.Settings()->Apply(*options.baud, 'N', 8, 1); status != 0) {
      prompts.Message(Printf("Could not set %d baud on %s: %s", *options.baud, options.device->c_str(),
                             LinkErrorText(status).c_str()),
                      {}, PromptIcon::Stop);
      return false;
    }
  }
  return true;
}

int RunZmodemReceive(const CliOptions& options, std::FILE* out, std::FILE* err) {
  StreamPrompts prompts(err);
  const std::string folder = options.dir.value_or(".");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    prompts.Message("Could not use the folder " + Utf8ToCp1252(folder) + ": " +
                        (error ? error.message() : std::string("it is not a folder")),
                    {}, PromptIcon::Stop);
    return kExitFailed;
  }
  TraceFile trace;
  if (!trace.Open(options.trace, prompts)) return kExitFailed;
  PosixSerialPort device(0, *options.device);
  SerialLink& port = trace.Over(device);
  LinkChannel channel(port);
  if (!OpenLine(options, port, channel, prompts)) return kExitFailed;
  TerminalProgress progress(err);
  int result = 0;
  {
    ZmodemTransfer transfer(channel, &progress);
    transfer.SetReceiveFolder(folder);
    result = transfer.Receive(nullptr);
  }
  (void)out;
  if (result != 0) {
    prompts.Message(Printf("Zmodem download error (%d)", result), {}, PromptIcon::Stop);
    return kExitFailed;
  }
  return kExitDone;
}

constexpr int kSendWindow = 16 * 1024;

int RunZmodemSend(const CliOptions& options, std::FILE* err) {
  StreamPrompts prompts(err);
  // Every name goes to the sender's list in double quotes, so blanks,
  // commas and semicolons in it stay part of it; a name that is no
  // regular file is refused before the line is touched.
  std::string list;
  for (const std::string& name : options.operands) {
    std::error_code error;
    if (name.find('"') != std::string::npos || !std::filesystem::is_regular_file(name, error)) {
      prompts.Message("Cannot send " + Utf8ToCp1252(name) + ": it is not a readable file.", {}, PromptIcon::Stop);
      return kExitFailed;
    }
    list += '"' + name + "\" ";
  }
  TraceFile trace;
  if (!trace.Open(options.trace, prompts)) return kExitFailed;
  PosixSerialPort device(0, *options.device);
  SerialLink& port = trace.Over(device);
  LinkChannel channel(port);
  if (!OpenLine(options, port, channel, prompts)) return kExitFailed;
  TerminalProgress progress(err);
  int result = 0;
  {
    ZmodemTransfer transfer(channel, &progress);
    // A fast line would wait for acknowledgements every 4 KiB; on a slow
    // one the port's own transmit bound keeps what is in flight small.
    transfer.windowSize = kSendWindow;
    result = transfer.Send(list);
  }
  if (result != 0) {
    prompts.Message(Printf("Zmodem send error (%d)", result), {}, PromptIcon::Stop);
    return kExitFailed;
  }
  return kExitDone;
}

int RunExtract(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  std::optional<GivenFolderName> given;
  if (!TakeGivenFolderName(options.folderName, prompts, given)) return kExitUsage;
  ReportFolder reportFolder(profile, prompts);
  SystemClock clock;
  bool failed = false;
  std::vector<std::string> written;
  for (const std::string& download : options.operands) {
    // With a folder name the extraction runs as after a download (the name
    // answers the dialog, the summary is shown); without one, silently as
    // the conversion of earlier downloads does.
    ExtractSession session(download, given.has_value(), reportFolder, prompts, clock, given ? &*given : nullptr);
    session.Run();
    WriteLines(out, session.WrittenPaths());
    written.insert(written.end(), session.WrittenPaths().begin(), session.WrittenPaths().end());
    failed = failed || session.Failed();
  }
  std::fflush(out);
  AddToRegister(written, profile, err);
  return failed ? kExitFailed : kExitDone;
}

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
      if (v == "psi")
        o.pressureUnit = 0;
      else if (v == "bar")
        o.pressureUnit = 1;
      else if (v == "kgcm2")
        o.pressureUnit = 2;
      else
        result.error = "--unit takes psi, bar or kgcm2";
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
