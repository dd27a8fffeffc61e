#include "cli/ZmodemCommand.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "cli/CliCommand.h"
#include "cli/TraceFile.h"
#include "comlink/LinkChannel.h"
#include "comlink/PosixSerialPort.h"
#include "download/DownloadReasons.h"
#include "platform/Clock.h"
#include "platform/Printf.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova {
namespace {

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

// Opens the line (traced when asked), runs one transfer over it and says
// a failure in the words of `failure` ("Zmodem send error"). The progress
// line is ended before the message.
int RunTransfer(const CliOptions& options, Prompts& prompts, std::FILE* err, const char* failure,
                const std::function<int(ZmodemTransfer&)>& run) {
  TraceFile trace;
  if (!trace.Open(options.trace, prompts)) return kExitFailed;
  PosixSerialPort device(0, *options.device);
  SerialLink& port = trace.Over(device);
  LinkChannel channel(port);
  if (!OpenLine(options, port, channel, prompts)) return kExitFailed;
  int result = 0;
  {
    TerminalProgress progress(err);
    ZmodemTransfer transfer(channel, &progress);
    result = run(transfer);
  }
  if (result != 0) {
    prompts.Message(Printf("%s (%d)", failure, result), {}, PromptIcon::Stop);
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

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
  (void)out;
  return RunTransfer(options, prompts, err, "Zmodem download error", [&](ZmodemTransfer& transfer) {
    transfer.SetReceiveFolder(folder);
    return transfer.Receive(nullptr);
  });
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
  return RunTransfer(options, prompts, err, "Zmodem send error", [&](ZmodemTransfer& transfer) {
    // A fast line would wait for acknowledgements every 4 KiB; on a slow
    // one the port's own transmit bound keeps what is in flight small.
    transfer.windowSize = kSendWindow;
    return transfer.Send(list);
  });
}

CliCommand ZmodemReceiveCommandRow() {
  return {
      "zmodem receive",
      {"kestrova-cli zmodem receive --device PATH [--baud N] [--dir DIR] [--trace FILE]"},
      "zmodem receive  receives every file a ZMODEM sender offers on the tty\n"
      "         device into DIR (default: the current folder); 9600 baud by default;\n"
      "         an offer whose name cannot be used is refused and said on stderr\n",
      {DeviceOption(), BaudOption(),
       ValueOption("--dir", "DIR", "the folder the files go into (default: the current folder)", "--dir takes a folder",
                   [](CliOptions& o, std::string_view folder) {
                     if (folder.empty()) return false;
                     o.dir = std::string(folder);
                     return true;
                   }),
       TraceOption()},
      [](const CliOptions& o) -> std::string {
        if (!o.device) return "zmodem receive needs --device PATH";
        return o.operands.empty() ? "" : "zmodem receive takes no files";
      },
      [](const CliOptions& o, CliContext& c) { return RunZmodemReceive(o, c.out, c.err); }};
}

CliCommand ZmodemSendCommandRow() {
  return {"zmodem send",
          {"kestrova-cli zmodem send    --device PATH [--baud N] [--trace FILE] FILE..."},
          "zmodem send  sends the files to a ZMODEM receiver on the tty device, each\n"
          "         under its plain file name; 9600 baud by default\n",
          {DeviceOption(), BaudOption(), TraceOption()},
          [](const CliOptions& o) -> std::string {
            if (!o.device) return "zmodem send needs --device PATH";
            return o.operands.empty() ? "zmodem send takes one or more files" : "";
          },
          [](const CliOptions& o, CliContext& c) { return RunZmodemSend(o, c.err); }};
}

}  // namespace kestrova
