// The desktop download's pace and CPU, by hand (not a test):
//   bench_download_desktop --device PATH [--verify-blocks] [--silent SECONDS]
// runs the desktop's "Download Status" dialog - the Qt widget over the
// session model, with its 50 ms timer, its notifier on the port and its
// wake timer, on whatever platform QT_QPA_PLATFORM names (offscreen by
// default) - for a request-protocol download on PATH into a scratch
// folder, and prints the wall and CPU time from the dialog's start to the
// download's end. With --silent the dialog waits that long on a line that
// says nothing, then is cancelled: the CPU of a silent wait.
// bench/download_at_9600.sh runs it between line-sim and quarn-sim.
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dialogs/DownloadStatusQtDialog.h"
#include "comlink/PosixSerialPort.h"
#include "download/CDlgDownloadStatus.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  std::string device;
  bool verify = false;
  int silentSeconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--device" && i + 1 < argc) {
      device = argv[++i];
    } else if (word == "--verify-blocks") {
      verify = true;
    } else if (word == "--silent" && i + 1 < argc) {
      silentSeconds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_download_desktop --device PATH [--verify-blocks] [--silent SECONDS]\n");
      return 2;
    }
  }
  if (device.empty()) {
    std::fprintf(stderr, "bench_download_desktop: --device PATH is needed\n");
    return 2;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  const std::string folder = std::filesystem::temp_directory_path() / ("bench-download-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  kestrova::CDlgDownloadStatus model(
      0, kestrova::kEquipmentQuarn, folder + "/",
      [device] { return std::make_unique<kestrova::PosixSerialPort>(0, device); }, device,
      kestrova::MonotonicClock::Instance(), kestrova::DownloadOptions{verify});
  kestrova::DownloadStatusQtDialog dialog(model);

  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  double wall = 0;
  double cpu = 0;
  // Looks a few times a second whether the download has ended (or the
  // silent wait is over), then presses the dialog's button.
  QTimer look;
  look.setInterval(100);
  QObject::connect(&look, &QTimer::timeout, [&] {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool silentOver = silentSeconds > 0 && elapsed >= silentSeconds;
    if (model.TimerRunning() && !silentOver) return;
    wall = elapsed;
    cpu = CpuSeconds() - cpuStart;
    look.stop();
    dialog.findChild<QPushButton*>(QStringLiteral("statusButton"))->click();
  });
  look.start();
  dialog.show();
  dialog.exec();

  std::error_code error;
  const auto bytes = std::filesystem::file_size(folder + "/data.qn", error);
  std::printf("desktop: wall %.3f s  CPU %.3f s = %.2f %% of a core  data.qn %llu bytes  %s\n", wall, cpu,
              wall > 0 ? 100 * cpu / wall : 0.0, static_cast<unsigned long long>(error ? 0 : bytes),
              model.StatusText().c_str());
  std::filesystem::remove_all(folder, error);
  return 0;
}
