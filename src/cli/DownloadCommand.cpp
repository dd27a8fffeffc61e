#include "cli/DownloadCommand.h"

#include <signal.h>
#include <time.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "cli/GivenFolderName.h"
#include "cli/TraceFile.h"
#include "comlink/PosixSerialPort.h"
#include "comlink/SerialDevices.h"
#include "download/CDlgDownloadStatus.h"
#include "download/DownloadFolder.h"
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

// Gives up after a silence of the equipment, or when stopped. During the
// data logger's receive, progress of the transfer counts as its bytes.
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

void SleepOneTick() {
  // Interrupted early by Ctrl-C, which is then seen at once.
  timespec wait{0, CDlgDownloadStatus::kTickMs * 1000000L};
  ::nanosleep(&wait, nullptr);
}

}  // namespace

int RunDownload(const CliOptions& options, Profile& stored, std::FILE* out, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  std::optional<GivenFolderName> given;
  if (!TakeGivenFolderName(options.folderName, prompts, given)) return kExitUsage;
  const DownloadFolderResult folder = PrivateDownloadFolder();
  if (folder.path.empty()) {
    prompts.Message(Utf8ToCp1252(folder.error), {}, PromptIcon::Stop);
    return 1;
  }

  int portNumber = 0;
  std::string device;
  std::string lineName;
  if (options.device) {
    device = *options.device;
    lineName = device;
  } else {
    CKestrovaDoc doc(profile, prompts);
    portNumber = options.port ? *options.port - 1 : doc.m_nSerialPort;
    device = SerialDevicePath(profile, portNumber);
  }
  const int equipment = *options.equipment == "quarn" ? kEquipmentQuarn : kEquipmentQuillet;

  TraceFile trace;
  if (!trace.Open(options.trace, prompts)) return 1;
  const TickClock& clock = MonotonicClock::Instance();
  Watch watch(static_cast<std::uint64_t>(options.timeoutSeconds.value_or(120)) * 1000, clock);
  StopSignals signals;
  CDlgDownloadStatus dialog(
      static_cast<std::uint16_t>(portNumber), equipment, folder.path,
      [portNumber, device, &trace] { return trace.Over(std::make_unique<PosixSerialPort>(portNumber, device)); },
      lineName, clock);
  dialog.SetReceiveObserver(&watch);

  std::string shown;
  const auto show = [&] {
    if (dialog.StatusText() == shown) return;
    shown = dialog.StatusText();
    std::fprintf(err, "%s\n", Cp1252ToUtf8(shown).c_str());
    std::fflush(err);
  };
  dialog.OnInitDialog();
  show();
  bool cancelled = false;
  while (dialog.TimerRunning()) {
    SleepOneTick();
    watch.Saw(dialog.LastByteAtMs());
    if (watch.Stopped() || watch.SilentTooLong()) {
      cancelled = true;
      break;
    }
    dialog.Tick();
    show();
    cancelled = watch.Cancelled();
    if (cancelled) break;
  }
  if (cancelled) {
    const bool stopped = watch.Stopped();
    dialog.OnCancel();
    prompts.Message(stopped ? "The download was cancelled."
                            : Printf("Nothing came from the equipment for %d seconds: the download was cancelled.",
                                     options.timeoutSeconds.value_or(120)),
                    {}, PromptIcon::Stop);
    return 1;
  }

  const bool failed = dialog.Step() == CDlgDownloadStatus::kStepError;
  if (failed) {
    std::string text = dialog.StatusText();
    if (!dialog.Reason().empty()) text += "\n" + Utf8ToCp1252(dialog.Reason());
    prompts.Message(text, dialog.Title(), PromptIcon::Stop);
  }
  // The button now reads OK; closing keeps what was downloaded.
  dialog.OnOK();
  const std::string downloaded = dialog.DownloadedFile();
  if (downloaded.empty()) return 1;

  ReportFolder reportFolder(profile, prompts);
  SystemClock wallClock;
  ExtractSession session(downloaded, true, reportFolder, prompts, wallClock, given ? &*given : nullptr);
  session.Run();
  for (const std::string& path : session.WrittenPaths()) std::fprintf(out, "%s\n", path.c_str());
  std::fflush(out);
  return !failed && !session.Failed() && !session.WrittenPaths().empty() ? 0 : 1;
}

}  // namespace kestrova
