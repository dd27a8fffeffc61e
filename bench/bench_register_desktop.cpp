// The joint register window's scrolling and memory, by hand (not a test):
//   bench_register_desktop [JOINTS] [WORK_DIR]
// writes JOINTS (default 100,000) generated controller reports into a
// report folder under WORK_DIR (default: a new temporary folder, removed
// at the end; a folder given is kept, and its reports and register are
// used again by the next run), scans them into a SQLite register there,
// opens the Joint Register window over it and scrolls the table from top
// to bottom a screen at a time, in the date order and then in the job
// order descending. Prints the longest and the mean step (the scroll bar
// moved, the model's page reads, the repaint) and the process's memory
// with the window open: VmRSS now and VmHWM, its peak. Goals: a step
// under one 60 Hz frame (16.7 ms), memory under 100 MB. Offscreen unless
// QT_QPA_PLATFORM names another platform.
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
};

ScrollFigures ScrollTopToBottom(QTableView& table, const kestrova::JointTableModel& model) {
  QScrollBar* bar = table.verticalScrollBar();
  bar->setValue(0);
  QApplication::processEvents();
  const long long pagesBefore = model.PagesRead();
  ScrollFigures figures;
  double total = 0;
  while (bar->value() < bar->maximum()) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(bar->value() + bar->pageStep());
    table.viewport()->repaint();  // the paint reads the rows now shown
    QApplication::processEvents();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    total += ms;
    figures.worstMs = std::max(figures.worstMs, ms);
    ++figures.steps;
  }
  figures.meanMs = figures.steps > 0 ? total / figures.steps : 0;
  figures.pagesRead = model.PagesRead() - pagesBefore;
  return figures;
}

void Print(const char* order, const ScrollFigures& figures) {
  std::printf("scroll %s: %d steps, %lld pages read, longest step %.2f ms, mean %.2f ms (a 60 Hz frame: 16.7 ms)\n",
              order, figures.steps, figures.pagesRead, figures.worstMs, figures.meanMs);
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
  std::printf("window open with its first rows: %.1f ms\n", Seconds(start) * 1000);
  // The window's own rescan (nothing changed) runs off its thread; the
  // scrolling is measured after it, as a user scrolls a settled list.
  start = std::chrono::steady_clock::now();
  while (window->Scanning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf("the window's rescan, nothing changed: %.2f s\n", Seconds(start));

  QTableView& table = *window->Table();
  std::printf("rows: %d\n", window->Model().rowCount());
  Print("by date and time", ScrollTopToBottom(table, window->Model()));
  table.sortByColumn(static_cast<int>(kestrova::JointColumn::Job), Qt::DescendingOrder);
  QApplication::processEvents();
  Print("by job, descending", ScrollTopToBottom(table, window->Model()));

  std::printf("memory with the window open over %d joints: VmRSS %.1f MB (%.1f MB before the window), VmHWM %.1f MB\n",
              window->Model().rowCount(), StatusMb("VmRSS:"), beforeWindow, StatusMb("VmHWM:"));
  if (!keep) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  return 0;
}
