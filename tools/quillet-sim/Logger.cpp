#include "quillet-sim/Logger.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comlink/LinkChannel.h"
#include "comlink/PosixSerialPort.h"
#include "common/LineSetup.h"
#include "common/StopSignals.h"
#include "quillet-sim/LoggerSet.h"
#include "report/FileWrite.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova::quilletsim {
namespace {

namespace fs = std::filesystem;

// The transfer's outcome when a signal stopped it: the sender cancels the
// session on the line and the folder is still cleaned up.
constexpr int kStoppedBySignal = -1;

// The transfer asks this at each step whether to go on.
class SignalStatus final : public TransferStatus {
 public:
  int AbortRequested() override { return tools::StopRequested() ? kStoppedBySignal : 0; }
};

// A folder only this user can enter (mkdtemp makes it 0700), removed with
// what it holds when the object goes.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string pattern =
        (tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) + "/quillet-sim.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) {
      path_ = name.data();
    } else {
      error_ = errno;
    }
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& Path() const { return path_; }  // empty: it could not be made
  int Error() const { return error_; }               // why not

 private:
  std::string path_;
  int error_ = 0;
};

// Changes into a folder and back again when the object goes.
class FolderChange {
 public:
  explicit FolderChange(const std::string& folder) {
    std::error_code error;
    previous_ = fs::current_path(error);
    entered_ = ::chdir(folder.c_str()) == 0;
  }
  ~FolderChange() {
    std::error_code ignored;
    if (entered_ && !previous_.empty()) fs::current_path(previous_, ignored);
  }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;
  bool Entered() const { return entered_; }

 private:
  fs::path previous_;
  bool entered_ = false;
};

// Writes the built set into the folder: false after a message.
bool WriteSet(const std::string& folder, const std::vector<SetFile>& set) {
  for (const SetFile& file : set) {
    const std::string path = folder + "/" + file.name;
    if (const int status = WriteWholeFile(path, file.bytes); status != 0) {
      std::fprintf(stderr, "quillet-sim: cannot write %s: %s\n", path.c_str(), std::strerror(-status));
      return false;
    }
  }
  return true;
}

// The set's files that are in the folder, in the order they are offered.
std::vector<std::string> PresentFiles(const std::string& folder, const std::string& base) {
  std::vector<std::string> names;
  for (const char* suffix : {kDataSuffix, kIndexSuffix, kVersionSuffix}) {
    std::error_code error;
    if (fs::is_regular_file(fs::path(folder) / (base + suffix), error)) names.push_back(base + suffix);
  }
  return names;
}

// Names in double quotes: the sender's list would take blanks, commas and
// semicolons as separators; the base name holds no quote or wildcard.
std::string FileList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += "\"" + name + "\" ";
  return list;
}

// Sends the named files of the current folder: the transfer's outcome.
int Offer(const Options& options, const std::vector<std::string>& names) {
  PosixSerialPort port(0, options.device);
  LinkChannel channel(port);  // 9600 baud, 8N1, no flow control
  if (!tools::LineReady("quillet-sim", options.device, options.baud, port, channel)) return 1;
  SignalStatus status;
  int result = 0;
  {
    ZmodemTransfer transfer(channel, &status);
    result = transfer.Send(FileList(names));
  }
  // With no file to offer the session still opens and closes properly;
  // the sender then answers that it sent nothing, which is what was meant.
  if (result == xfer::kNothingSent && names.empty()) result = 0;
  if (result == kStoppedBySignal) {
    std::fprintf(stderr, "quillet-sim: stopped by a signal; the transfer was cancelled\n");
    return 1;
  }
  if (result != 0) {
    std::fprintf(stderr, "quillet-sim: Zmodem send error (%d)\n", result);
    return 1;
  }
  std::string sent;
  for (const std::string& name : names) {
    std::error_code error;
    const auto size = fs::file_size(name, error);
    sent += (sent.empty() ? "" : ", ") + name + " (" + std::to_string(error ? 0 : size) + " bytes)";
  }
  std::fprintf(stderr, "quillet-sim: sent %s\n", names.empty() ? "no file" : sent.c_str());
  return 0;
}

}  // namespace

int RunLogger(const Options& options) {
  if (!tools::InstallStopSignals()) {
    std::fprintf(stderr, "quillet-sim: cannot handle signals: %s\n", std::strerror(errno));
    return 1;
  }
  std::optional<PrivateFolder> built;
  std::string folder = options.dir;
  if (options.records) {
    built.emplace();
    if (built->Path().empty()) {
      std::fprintf(stderr, "quillet-sim: cannot make a temporary folder: %s\n", std::strerror(built->Error()));
      return 1;
    }
    const QuilletFiles files = BuildQuilletFiles(LoggerDownload(*options.records));
    if (!WriteSet(built->Path(), LoggerSetFiles(options.base, files, !options.noVersion))) return 1;
    folder = built->Path();
  }
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    std::fprintf(stderr, "quillet-sim: %s is no folder\n", folder.c_str());
    return 1;
  }
  const std::vector<std::string> names = PresentFiles(folder, options.base);
  if (names.empty()) {
    std::fprintf(stderr, "quillet-sim: no %s.dat, %s.inx or %s.v~~ in %s: the session offers no file\n",
                 options.base.c_str(), options.base.c_str(), options.base.c_str(), folder.c_str());
  }
  const FolderChange change(folder);
  if (!change.Entered()) {
    std::fprintf(stderr, "quillet-sim: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  return Offer(options, names);
}

}  // namespace kestrova::quilletsim
