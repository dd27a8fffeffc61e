#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comlink/SerialDevices.h"
#include "platform/OverlayProfile.h"
#include "platform/Profile.h"
#include "register/JointStore.h"

namespace kestrova {

// Exit status of kestrova-cli: a contract with scripts.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// What `joints` was asked for, beside the options shared with other commands.
struct JointsOptions {
  bool scan = false;     // joints scan [DIR]
  bool rebuild = false;  // scan --rebuild: start the register afresh
  JointFilter filter;
  std::string format = "table";  // "table", "csv" or "json"
  std::optional<std::string> database;
  JointColumn sortBy = JointColumn::DateTime;
  bool descending = false;
  bool unreadable = false;                  // list unreadable files on stderr in csv and json too
  std::optional<std::string> setProcedure;  // --set-procedure NAME with --job or --folder
  bool clearProcedure = false;              // --clear-procedure with --job or --folder
};

// What `check` was asked for.
struct CheckCommandOptions {
  std::optional<std::string> procedure;
  std::string format = "table";  // "table" or "json"
};

struct CliOptions {
  // A command's name (CliCommands()), or "help" or "version".
  std::string command;
  bool help = false;      // --help after a command's name
  std::string helpTopic;  // help for this command or group; the whole usage when empty
  std::optional<int> pressureUnit;
  std::optional<int> dateFormat;
  std::optional<int> searchRange;
  bool cp1252 = false;
  bool printing = false;               // render as on paper (the logo, the printer's pens)
  bool displayList = false;            // render as a display list
  std::optional<std::string> output;   // render into this .png or .pdf file; print into this .pdf file
  bool many = false;                   // print one report a page (the default)
  bool fourUp = false;                 // print four machine-controller reports a page
  std::optional<std::string> printer;  // print to this printer queue
  // render the analyzer page with these 1-based sample numbers (a < b)
  std::optional<std::pair<int, int>> analyzerPoints;
  std::optional<std::string> reportFolder;
  std::optional<std::string> folderName;
  std::optional<std::string> device;
  std::optional<int> baud;
  std::optional<std::string> dir;
  std::optional<std::string> equipment;  // "quarn" or "quillet"
  std::optional<int> port;               // 1 to 4
  std::optional<int> timeoutSeconds;
  bool verifyBlocks = false;         // download: take each block only when two replies agree
  std::optional<std::string> trace;  // download, zmodem: the session's bytes into this file
  bool samples = false;              // csv: the sample series of data-logger reports
  JointsOptions joints;
  CheckCommandOptions check;
  std::vector<std::string> operands;
};

struct CliParse {
  CliOptions options;
  std::string error;  // empty when the words were understood
};

// Puts the options that override settings (unit, date format, report
// folder) over the user's settings for this run.
void ApplyOverrides(const CliOptions& options, OverlayProfile& profile);

// Parses the words after the program name: the command's name (one or two
// words), then its options and operands as its row of CliCommands() says.
CliParse ParseCli(const std::vector<std::string>& args);

// Runs kestrova-cli with the words after the program name. `stored` gives
// the user's settings; options override them for this run and are never
// written back. Results go to out, messages to err. `devices` looks for
// serial devices under `roots` (tests give a made-up tree).
int RunCli(const std::vector<std::string>& args, Profile& stored, std::FILE* out, std::FILE* err,
           const SerialDeviceRoots& roots = {});

}  // namespace kestrova
