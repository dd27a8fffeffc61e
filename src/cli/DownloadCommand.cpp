#include "cli/DownloadCommand.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "cli/GivenFolderName.h"
#include "cli/JointsCommand.h"
#include "cli/TraceFile.h"
#include "comlink/PosixSerialPort.h"
#include "comlink/SerialDevices.h"
#include "download/CDlgDownloadStatus.h"
#include "download/DownloadThenExtract.h"
#include "extract/ExtractSession.h"
#include "platform/Clock.h"
#include "platform/OverlayProfile.h"
#include "platform/Printf.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/TickClock.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {
namespace {

volatile sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) {
  g_stopRequested = 1;
}

// Ctrl-C (and a polite kill) press Cancel instead of killing the program
// mid-write; the old handlers come back afterwards.
class StopSignals {
 public:
  StopSignals() {
    g_stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    // Once stopped, the download ends as cancelled: a repeated Ctrl-C (or
    // the same signal sent to the whole process group a moment later)
    // must not turn that into death by signal on the way out.
    if (g_stopRequested != 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGINT, &ignore, nullptr);
      ::sigaction(SIGTERM, &ignore, nullptr);
      return;
    }
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// Gives up after a while without progress, or when stopped: for the
// request protocol progress is a valid reply, during the data logger's
// receive it is the transfer moving on.
class Watch final : public ReceiveObserver {
 public:
  Watch(std::uint64_t timeoutMs, const TickClock& clock) : timeoutMs_(timeoutMs), clock_(clock) {
    lastActivity_ = clock_.NowMs();
  }
  void Saw(std::uint64_t at) {
    if (at > lastActivity_) lastActivity_ = at;
  }
  bool SilentTooLong() const { return clock_.NowMs() - lastActivity_ > timeoutMs_; }
  bool Stopped() const { return g_stopRequested != 0; }

  void OnReceiveProgress(const TransferStatus& status) override {
    const auto mark = std::make_tuple(status.fileName, status.position, status.filesCount, status.blocksCount);
    if (mark != mark_) {
      mark_ = mark;
      Saw(clock_.NowMs());
    }
  }
  bool CancelRequested() override {
    cancelled_ = cancelled_ || Stopped() || SilentTooLong();
    return cancelled_;
  }
  bool Cancelled() const { return cancelled_; }

 private:
  std::uint64_t timeoutMs_;
  const TickClock& clock_;
  std::uint64_t lastActivity_ = 0;
  std::tuple<std::string, long, int, int> mark_;
  bool cancelled_ = false;
};

// The download's texts on stderr: every new status text and second line
// as a line of its own; on a terminal the request protocol's progress
// goes on one line that is written over.
class StatusLines {
 public:
  explicit StatusLines(std::FILE* err) : err_(err), terminal_(::isatty(::fileno(err)) != 0) {}
  ~StatusLines() { EndProgress(); }
  StatusLines(const StatusLines&) = delete;
  StatusLines& operator=(const StatusLines&) = delete;

  void Show(const CDlgDownloadStatus& dialog, const TickClock& clock) {
    // A failure's reason, and what a finished download has to say, come
    // with the message at the end; here only what is said while it runs.
    const bool running =
        dialog.Step() >= CDlgDownloadStatus::kStepHeaderRequest && dialog.Step() < CDlgDownloadStatus::kStepQuarnDone;
    const std::string& reason = running ? dialog.Reason() : kNone;
    if (dialog.StatusText() != status_ || reason != reason_) {
      const bool newStatus = dialog.StatusText() != status_;
      status_ = dialog.StatusText();
      reason_ = reason;
      const std::string progress = terminal_ ? dialog.ProgressText() : std::string();
      // While blocks come in, their request texts only go on the progress
      // line of a terminal: hundreds of lines would say nothing more.
      if (!progress.empty() && newStatus && reason_.empty() && dialog.TimerRunning()) {
        ShowProgress(dialog, clock, true);
        return;
      }
      EndProgress();
      if (newStatus) std::fprintf(err_, "%s\n", Cp1252ToUtf8(status_).c_str());
      if (!reason_.empty()) std::fprintf(err_, "%s\n", reason_.c_str());
      std::fflush(err_);
      return;
    }
    ShowProgress(dialog, clock, false);
  }

 private:
  void ShowProgress(const CDlgDownloadStatus& dialog, const TickClock& clock, bool now) {
    if (!terminal_ || dialog.ProgressText().empty()) return;
    const std::uint64_t at = clock.NowMs();
    if (!now && at - shownAt_ < kEveryMs) return;
    shownAt_ = at;
    std::fprintf(err_, "\r%s  %s\033[K", Cp1252ToUtf8(status_).c_str(), dialog.ProgressText().c_str());
    std::fflush(err_);
    open_ = true;
  }
  void EndProgress() {
    if (!open_) return;
    std::fputc('\n', err_);
    open_ = false;
  }

  static constexpr std::uint64_t kEveryMs = 200;
  inline static const std::string kNone;
  std::FILE* err_;
  bool terminal_;
  bool open_ = false;
  std::uint64_t shownAt_ = 0;
  std::string status_;
  std::string reason_;
};

// The command line's side of a download: the dialog's timer is a loop
// that waits on poll(2) - for the port's bytes when the session watches
// for them, bounded by the next 50 ms tick and the session's own wake -
// and the extraction runs to its end without pacing.
class CliFrontEnd final : public DownloadFrontEnd {
 public:
  CliFrontEnd(int timeoutSeconds, Prompts& prompts, std::FILE* err, const TickClock& clock)
      : timeoutSeconds_(timeoutSeconds),
        prompts_(prompts),
        err_(err),
        clock_(clock),
        watch_(static_cast<std::uint64_t>(timeoutSeconds) * 1000, clock) {}

  void RunDownloadDialog(CDlgDownloadStatus& dialog) override {
    dialog.SetReceiveObserver(&watch_);
    StatusLines lines(err_);
    dialog.OnInitDialog();
    lines.Show(dialog, clock_);
    std::uint64_t nextTick = clock_.NowMs() + CDlgDownloadStatus::kTickMs;
    bool watchPort = true;  // false after a wake on the port that brought nothing, until the next tick
    while (dialog.TimerRunning()) {
      const bool portReady = Wait(dialog, nextTick, watchPort);
      if (watch_.Stopped()) {
        cancelled_ = true;
        break;
      }
      if (clock_.NowMs() >= nextTick) {
        watch_.Saw(dialog.LastValidReplyAtMs());
        if (watch_.SilentTooLong()) {
          cancelled_ = true;
          break;
        }
        dialog.Tick();
        nextTick = clock_.NowMs() + CDlgDownloadStatus::kTickMs;
        watchPort = true;
      } else {
        const std::uint64_t before = dialog.BytesReceived();
        dialog.OnInput();
        if (portReady && dialog.BytesReceived() == before) watchPort = false;
      }
      lines.Show(dialog, clock_);
      if (watch_.Cancelled()) {
        cancelled_ = true;
        break;
      }
    }
    if (cancelled_) {
      dialog.OnCancel();
      prompts_.Message(watch_.Stopped() ? "The download was cancelled."
                                        : Printf("Nothing usable came from the equipment for %d seconds: the "
                                                 "download was cancelled.",
                                                 timeoutSeconds_),
                       {}, PromptIcon::Stop);
      return;
    }
    if (dialog.Step() == CDlgDownloadStatus::kStepError) {
      std::string text = dialog.StatusText();
      if (!dialog.Reason().empty()) text += "\n" + Utf8ToCp1252(dialog.Reason());
      prompts_.Message(text, dialog.Title(), PromptIcon::Stop);
    } else if (!dialog.Reason().empty()) {
      // Done, with something the user should know (offers not taken).
      prompts_.Message(dialog.StatusText() + "\n" + Utf8ToCp1252(dialog.Reason()), dialog.Title(), PromptIcon::Warning);
    }
    // The button now reads OK; closing keeps what was downloaded.
    dialog.OnOK();
  }

  void RunExtraction(ExtractSession& extraction) override { extraction.Run(); }

  bool Cancelled() const { return cancelled_; }

 private:
  // Waits until the next tick, the session's wake, the port's bytes (when
  // the session watches for them) or a signal: true when the port has
  // bytes.
  bool Wait(const CDlgDownloadStatus& dialog, std::uint64_t nextTick, bool watchPort) {
    std::uint64_t until = nextTick;
    if (const auto wake = dialog.WakeAtMs(); wake && *wake < until) until = *wake;
    const std::uint64_t now = clock_.NowMs();
    const int waitMs = until > now ? static_cast<int>(until - now) : 0;
    pollfd port{dialog.InputDescriptor(), POLLIN, 0};
    const bool watching = watchPort && port.fd >= 0 && dialog.WatchInput();
    // Interrupted early by Ctrl-C, which is then seen at once.
    const int ready = ::poll(watching ? &port : nullptr, watching ? 1 : 0, waitMs);
    return ready > 0 && (port.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }

  int timeoutSeconds_;
  Prompts& prompts_;
  std::FILE* err_;
  const TickClock& clock_;
  Watch watch_;
  bool cancelled_ = false;
};

}  // namespace

int RunDownload(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  std::optional<GivenFolderName> given;
  if (!TakeGivenFolderName(options.folderName, prompts, given)) return kExitUsage;

  DownloadJob job;
  std::string device;
  if (options.device) {
    device = *options.device;
    job.lineName = device;
  } else {
    CKestrovaDoc doc(profile, prompts);
    job.portNumber = static_cast<std::uint16_t>(options.port ? *options.port - 1 : doc.m_nSerialPort);
    device = SerialDevicePath(profile, job.portNumber);
  }
  job.device = device;
  job.equipment = *options.equipment == "quarn" ? kEquipmentQuarn : kEquipmentQuillet;
  job.options.verifyBlocks = options.verifyBlocks || VerifyBlocksSetting(profile);

  TraceFile trace;
  if (!trace.Open(options.trace, prompts)) return 1;
  const int portNumber = job.portNumber;
  job.openPort = [portNumber, device, &trace] {
    return trace.Over(std::make_unique<PosixSerialPort>(portNumber, device));
  };
  const TickClock& clock = MonotonicClock::Instance();
  job.clock = &clock;
  StopSignals signals;
  CliFrontEnd frontEnd(options.timeoutSeconds.value_or(120), prompts, err, clock);
  ReportFolder reportFolder(profile, prompts);
  SystemClock wallClock;
  const DownloadOutcome outcome =
      DownloadThenExtract(job, frontEnd, reportFolder, prompts, wallClock, given ? &*given : nullptr);
  for (const std::string& path : outcome.written) std::fprintf(out, "%s\n", path.c_str());
  std::fflush(out);
  AddToRegister(outcome.written, profile, err);
  if (outcome.noFolder || frontEnd.Cancelled()) return 1;
  return !outcome.failed && !outcome.extractionFailed && !outcome.written.empty() ? 0 : 1;
}

CliCommand DownloadCommandRow() {
  return {"download",
          {"kestrova-cli download --equipment quarn|quillet [--port 1-4 | --device PATH]",
           "                     [--report-folder DIR] [--folder NAME] [--timeout SECONDS] [--verify-blocks]",
           "                     [--trace FILE]"},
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
          "         received\n",
          {ValueOption("--equipment", "quarn|quillet", "the kind of equipment on the line",
                       "--equipment takes quarn or quillet",
                       [](CliOptions& o, std::string_view kind) {
                         if (kind != "quarn" && kind != "quillet") return false;
                         o.equipment = std::string(kind);
                         return true;
                       }),
           ValueOption("--port", "1-4", "the port of the settings' COM1 to COM4", "--port takes 1, 2, 3 or 4",
                       [](CliOptions& o, std::string_view text) {
                         const auto port = ParseInt(text);
                         if (!port || *port < 1 || *port > 4) return false;
                         o.port = *port;
                         return true;
                       }),
           DeviceOption(), ReportFolderOption(), FolderNameOption(),
           ValueOption("--timeout", "SECONDS", "give up after so many seconds without a valid reply (120)",
                       "--timeout takes a number of seconds",
                       [](CliOptions& o, std::string_view text) {
                         const auto seconds = ParseInt(text);
                         if (!seconds || *seconds <= 0) return false;
                         o.timeoutSeconds = *seconds;
                         return true;
                       }),
           FlagOption("--verify-blocks", "take each block only when two replies agree",
                      [](CliOptions& o) { o.verifyBlocks = true; }),
           TraceOption()},
          [](const CliOptions& o) -> std::string {
            if (!o.equipment) return "download needs --equipment quarn|quillet";
            if (o.port && o.device) return "download takes --port or --device, not both";
            return o.operands.empty() ? "" : "download takes no files";
          },
          [](const CliOptions& o, CliContext& c) { return RunDownload(o, c.stored, c.out, c.err); }};
}

}  // namespace kestrova
