// The joint register window's scrolling and memory, by hand (not a test):
//   bench_register_desktop [JOINTS] [WORK_DIR]
// writes JOINTS (default 100,000) generated controller reports into a
// report folder under WORK_DIR (default: a new temporary folder, removed
// at the end; a folder given is kept, and its reports and register are
// used again by the next run), scans them into a SQLite register there (in
// a child process, so that the memory figures are the window's), opens
// the Joint Register window over it and scrolls the table from top to
// bottom: a screen a step in the date order, three rows a step (a wheel
// notch) for a while, and a screen a step in the job order descending.
// A step is one frame: the scroll bar moved and the table repainted,
// including the pages the paint has to read; the event loop's work after
// it (the pages read ahead) is timed apart, as the longest stretch between
// two frames. Also prints the time of one page's query at a few depths,
// the repaint of rows already read, and the process's memory with the
// window open (VmRSS now, VmHWM its peak, which the window's own rescan at
// its opening may set). Goals: no frame over 16.7 ms (60 Hz), memory under
// 100 MB. Offscreen unless QT_QPA_PLATFORM names another platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/CKestrovaApp.h"
#include "app/CMainFrame.h"
#include "app/JointRegisterWindow.h"
#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"
#include "register/OpenJointStore.h"
#include "report/CKestrovaDoc.h"
#include "report/FileWrite.h"
#include "report/RecordBuilder.h"
#include "report/ReportFolder.h"

namespace {

namespace fs = std::filesystem;

// "VmRSS:    81234 kB" and the like, in MB.
double StatusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
  }
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reports that differ in date, job and joint number, a thousand to a
// download folder, as a year of field work would leave them.
int WriteReports(const std::string& folder, int joints) {
  kestrova::ControllerFields fields;
  for (int i = 0; i < joints; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%04d-%02d download/J-%06d %d.wdx", folder.c_str(), 2020 + i / 20000,
                  1 + (i / 1000) % 12, (i * 7919) % joints, i % 500);
    fields.head.year = 20 + i / 20000;
    fields.head.month = 1 + (i / 1000) % 12;
    fields.head.day = 1 + (i / 40) % 28;
    fields.head.hour = 6 + (i / 4) % 12;
    fields.head.minute = i % 60;
    fields.head.second = (i / 60) % 60;
    fields.head.jointNumber = i % 500;
    char job[24];
    std::snprintf(job, sizeof job, "J-%06d", (i * 7919) % joints);
    fields.head.jobNumber = job;
    fields.status = i % 11 == 0 ? 2 : 0;
    const std::string path = name;
    if (fs::exists(path)) continue;
    if (kestrova::CreateFolders(path) != 0) return -1;
    if (kestrova::WriteWholeFile(path, kestrova::RecordBuilder::Controller(fields)) != 0) return -1;
  }
  return 0;
}

struct ScrollFigures {
  int steps = 0;
  double worstMs = 0;
  double meanMs = 0;
  long long pagesRead = 0;
  // The steps that read no page: the table's own painting.
  double worstPaintOnlyMs = 0;
  double meanPaintOnlyMs = 0;
  int overFrame = 0;          // steps longer than 16.7 ms
  double p99Ms = 0;           // 99 of 100 steps take no longer
  double worstBetweenMs = 0;  // the event loop's longest stretch between two frames
};

// Steps of `rows` rows (0: a screen, as the scroll bar's page step or a
// drag of its handle moves; 3: a notch of the mouse wheel).
ScrollFigures ScrollTopToBottom(QTableView& table, const kestrova::JointTableModel& model, int rows,
                                int maxSteps = 1 << 30) {
  QScrollBar* bar = table.verticalScrollBar();
  bar->setValue(0);
  QApplication::processEvents();
  const long long pagesBefore = model.PagesRead();
  ScrollFigures figures;
  double total = 0;
  std::vector<double> times;
  double paintOnly = 0;
  int paintOnlySteps = 0;
  while (bar->value() < bar->maximum() && figures.steps < maxSteps) {
    const long long pages = model.PagesRead();
    QElapsedTimer timer;
    timer.start();
    // One frame: the scroll and its paint, which reads the rows now shown
    // unless they were read ahead.
    bar->setValue(bar->value() + (rows > 0 ? rows * bar->singleStep() : bar->pageStep()));
    table.viewport()->repaint();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // Then the loop's other work until the next frame (the pages read
    // ahead): the longest such stretch also holds a frame back.
    timer.restart();
    QApplication::processEvents();
    figures.worstBetweenMs = std::max(figures.worstBetweenMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    total += ms;
    times.push_back(ms);
    figures.worstMs = std::max(figures.worstMs, ms);
    ++figures.steps;
    if (ms > 1000.0 / 60) ++figures.overFrame;
    if (model.PagesRead() == pages) {
      paintOnly += ms;
      ++paintOnlySteps;
      figures.worstPaintOnlyMs = std::max(figures.worstPaintOnlyMs, ms);
    }
  }
  figures.meanMs = figures.steps > 0 ? total / figures.steps : 0;
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    figures.p99Ms = times[times.size() * 99 / 100];
  }
  figures.meanPaintOnlyMs = paintOnlySteps > 0 ? paintOnly / paintOnlySteps : 0;
  figures.pagesRead = model.PagesRead() - pagesBefore;
  return figures;
}

void Print(const char* order, const ScrollFigures& figures) {
  std::printf(
      "scroll %s: %d steps, %lld pages read, longest step %.2f ms, 99th percentile %.2f ms, mean %.2f ms, %d steps "
      "over 16.7 ms; steps reading no page: longest %.2f ms, mean %.2f ms; between frames: longest %.2f ms\n",
      order, figures.steps, figures.pagesRead, figures.worstMs, figures.p99Ms, figures.meanMs, figures.overFrame,
      figures.worstPaintOnlyMs, figures.meanPaintOnlyMs, figures.worstBetweenMs);
}

// The reports written (those there already are kept) and scanned into
// the register; the exit status of the child.
int Prepare(const std::string& reports, const std::string& database, int joints) {
  auto start = std::chrono::steady_clock::now();
  if (WriteReports(reports, joints) != 0) {
    std::fprintf(stderr, "could not write the reports under %s\n", reports.c_str());
    return 1;
  }
  std::printf("%d reports in place: %.1f s\n", joints, Seconds(start));
  {
    start = std::chrono::steady_clock::now();
    kestrova::OpenedStore opened = kestrova::OpenJointStore(database, kestrova::StoreIdentity::OfThisProcess());
    if (opened.store == nullptr) {
      std::fprintf(stderr, "%s\n", opened.error.c_str());
      return 1;
    }
    kestrova::ScanSummary summary;
    if (opened.store->Scan(reports, summary) < 0) {
      std::fprintf(stderr, "%s\n", opened.store->LastError().c_str());
      return 1;
    }
    std::printf("scan into the register: %lld seen, %lld read, %.1f s\n", static_cast<long long>(summary.seen),
                static_cast<long long>(summary.read), Seconds(start));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int joints = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  std::string work;
  bool keep = argc > 2;
  if (keep) {
    work = argv[2];
  } else {
    std::string pattern = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    work = pattern;
  }
  const std::string reports = work + "/reports/";
  const std::string database = work + "/joints.sqlite";

  // The reports and the register are made by a child process, so that the
  // figures of memory below are the window's alone.
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int status = Prepare(reports, database, joints);
    std::fflush(stdout);
    ::_exit(status);
  }
  int childStatus = 0;
  if (::waitpid(child, &childStatus, 0) != child || !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) return 1;

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  kestrova::MemoryProfile profile;
  profile.WriteProfileString(kestrova::kSettingsSection, kestrova::kKeyReportFolder, reports);
  profile.WriteProfileString(kestrova::kSettingsSection, kestrova::kKeyRegisterDatabase, database);
  kestrova::SilentPrompts prompts;
  kestrova::CKestrovaApp app(profile, prompts);
  const double beforeWindow = StatusMb("VmRSS:");

  auto start = std::chrono::steady_clock::now();
  app.Frame()->OnJointRegister();
  kestrova::JointRegisterWindow* window = app.Frame()->Register();
  QApplication::processEvents();
  std::printf("window open with its first rows: %.1f ms (VmRSS %.1f MB, VmHWM %.1f MB)\n", Seconds(start) * 1000,
              StatusMb("VmRSS:"), StatusMb("VmHWM:"));
  // The window's own rescan (nothing changed) runs off its thread; the
  // scrolling is measured after it, as a user scrolls a settled list.
  start = std::chrono::steady_clock::now();
  while (window->Scanning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf(
      "the window's rescan, nothing changed: %.2f s (after it: VmRSS %.1f MB, RssAnon %.1f MB, VmHWM %.1f MB)\n",
      Seconds(start), StatusMb("VmRSS:"), StatusMb("RssAnon:"), StatusMb("VmHWM:"));

  QTableView& table = *window->Table();
  std::printf("rows: %d\n", window->Model().rowCount());
  for (const bool byJob : {false, true}) {
    for (const std::int64_t offset : {0LL, 25000LL, 50000LL, 99900LL}) {
      kestrova::JointQuery query;
      query.sortBy = byJob ? kestrova::JointColumn::Job : kestrova::JointColumn::DateTime;
      query.descending = byJob;
      query.offset = offset;
      std::vector<kestrova::JointEntry> rows;
      QElapsedTimer timer;
      timer.start();
      window->Store()->Query(query, rows);
      std::printf("one page of %zu rows at row %lld, %s: %.2f ms\n", rows.size(), static_cast<long long>(offset),
                  byJob ? "by job descending" : "by date and time", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  {
    // The same rows painted again: what a frame costs without any read.
    double worst = 0, total = 0;
    for (int i = 0; i < 200; ++i) {
      QElapsedTimer timer;
      timer.start();
      table.viewport()->repaint();
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      total += ms;
      worst = std::max(worst, ms);
    }
    std::printf("repaint of the rows shown (%dx%d px): mean %.2f ms, longest %.2f ms\n", table.viewport()->width(),
                table.viewport()->height(), total / 200, worst);
  }
  Print("by date and time, a screen a step", ScrollTopToBottom(table, window->Model(), 0));
  Print("by date and time, 3 rows a step (the first 3,000 steps)", ScrollTopToBottom(table, window->Model(), 3, 3000));
  table.sortByColumn(static_cast<int>(kestrova::JointColumn::Job), Qt::DescendingOrder);
  QApplication::processEvents();
  Print("by job descending, a screen a step", ScrollTopToBottom(table, window->Model(), 0));

  // RssFile is mostly the register's file as SQLite maps it (pages of the
  // file cache, shared and given back under pressure); RssAnon is the
  // program's own memory.
  std::printf(
      "memory with the window open over %d joints: VmRSS %.1f MB (RssAnon %.1f MB, RssFile %.1f MB; %.1f MB "
      "before the window), VmHWM %.1f MB\n",
      window->Model().rowCount(), StatusMb("VmRSS:"), StatusMb("RssAnon:"), StatusMb("RssFile:"), beforeWindow,
      StatusMb("VmHWM:"));
  if (!keep) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  return 0;
}
