// The desktop program's paint figures, by hand (not a test):
//   bench_desktop REPORT.wdx [REPEATS]
// prints the time from the program's start (before Qt is set up) to the
// first painted page of REPORT, then the mean and worst time to rebuild the
// report and repaint the page after a change of pressure unit, then the
// time from the Print Preview command to the preview's first page on the
// screen, on whatever platform QT_QPA_PLATFORM names (offscreen by
// default).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CKestrovaApp.h"
#include "app/CKestrovaView.h"
#include "app/CMainFrame.h"
#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"

namespace {

class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      // Let the paint happen, then note the time.
      painted_ = true;
      static_cast<QWidget*>(watched)->removeEventFilter(this);
      QApplication::sendEvent(watched, event);
      elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (loop != nullptr) loop->quit();
      return true;
    }
    return false;
  }
  std::chrono::steady_clock::time_point start;
  // Left when the page has been painted. (QApplication::quit would close
  // the window too.)
  QEventLoop* loop = nullptr;
  double elapsedMs = 0;

 private:
  bool painted_ = false;
};

class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// The first paint of a print preview that shows a page: the time, then the
// preview closed.
class PreviewShown final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done) return false;
    auto* view = qobject_cast<QGraphicsView*>(watched->parent());
    auto* preview = view == nullptr ? nullptr : qobject_cast<QPrintPreviewWidget*>(view->parent());
    if (preview == nullptr || preview->pageCount() == 0) return false;
    done = true;
    QApplication::sendEvent(watched, event);
    elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    return true;
  }
  std::chrono::steady_clock::time_point start;
  double elapsedMs = 0;
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_desktop REPORT.wdx [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  kestrova::MemoryProfile profile;
  kestrova::SilentPrompts prompts;
  kestrova::CKestrovaApp app(profile, prompts);
  FirstPaint first;
  first.start = start;
  app.Frame()->View()->PageArea()->installEventFilter(&first);
  QEventLoop untilPainted;
  first.loop = &untilPainted;
  if (!app.InitInstance({QString::fromLocal8Bit(argv[1])})) return 1;
  untilPainted.exec();
  std::printf("start to first painted page: %.1f ms\n", first.elapsedMs);
  PaintCounter counter;
  app.Frame()->View()->PageArea()->installEventFilter(&counter);

  kestrova::CKestrovaDoc& doc = app.Doc();
  QWidget* page = app.Frame()->View()->PageArea();
  double total = 0;
  double worst = 0;
  // Inside the event loop, as a user's choice of unit would come.
  QTimer::singleShot(0, [&] {
    for (int i = 0; i < repeats; ++i) {
      QElapsedTimer timer;
      timer.start();
      doc.OnChoosePressureUnit(i % 2 == 0 ? 1 : 0);  // rebuilds the lines, asks for a repaint
      page->repaint();                               // the repaint, now
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      total += ms;
      worst = std::max(worst, ms);
    }
    untilPainted.quit();
  });
  untilPainted.exec();
  std::printf(
      "unit change, rebuild and repaint (%d times, %d painted, %dx%d px): mean %.2f ms, worst %.2f ms"
      " (a 60 Hz frame: 16.7 ms)\n",
      repeats, counter.paints, page->width(), page->height(), total / repeats, worst);

  PreviewShown preview;
  application.installEventFilter(&preview);
  QTimer::singleShot(0, [&] {
    preview.start = std::chrono::steady_clock::now();
    app.Frame()->OnFilePrintPreview();
    untilPainted.quit();
  });
  untilPainted.exec();
  std::printf("Print Preview to its first page on the screen: %.1f ms\n", preview.elapsedMs);
  return 0;
}
