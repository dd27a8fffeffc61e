// Drawing the data-logger sample page with the QPainter device context:
// page after page into one PDF (pages per second; the fonts are made once,
// as the printing loop does) and onto a 96 dpi screen image (time per
// paint). Run by hand:
//   build/bench/bench_render
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <stdexcept>

#include "KestrovaVersion.h"
#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPageFonts.h"
#include "report/CKestrovaDoc.h"
#include "report/SampleReports.h"
#include "view/ReportPage.h"

namespace {

// The packed data-logger sample: report lines, three plots, 499 samples.
class LoggerPage {
 public:
  LoggerPage() : doc_(profile_, prompts_) {
    for (const kestrova::SampleReport& sample : kestrova::SampleReports()) {
      if (sample.fileName == "qbx-wn.wdx") doc_.LoadRecord(sample.bytes);
    }
    if (doc_.m_nRecordLength == 0) throw std::runtime_error("no data-logger sample");
  }
  void Draw(kestrova::DeviceContext& dc) const { page_.Draw(doc_, dc); }

 private:
  kestrova::MemoryProfile profile_;
  kestrova::SilentPrompts prompts_;
  kestrova::CKestrovaDoc doc_;
  kestrova::ReportPage page_{kestrova::VersionText()};
};

void BM_PdfPages(benchmark::State& state) {
  const LoggerPage page;
  const kestrova::QtPageFonts fonts(96);
  // Nothing is kept: the pages stream into /dev/null.
  QFile sink(QStringLiteral("/dev/null"));
  if (!sink.open(QIODevice::WriteOnly)) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  QPdfWriter writer(&sink);
  writer.setResolution(1200);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  bool first = true;
  for (auto _ : state) {
    if (!first) writer.newPage();
    first = false;
    kestrova::QtDeviceContext dc(painter, fonts, 1.2, QPointF(0, 0), true);
    page.Draw(dc);
  }
  painter.end();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items/s = pages/s");
}
BENCHMARK(BM_PdfPages)->Unit(benchmark::kMillisecond);

void BM_ScreenPaint(benchmark::State& state) {
  const LoggerPage page;
  const kestrova::QtPageFonts fonts(96);
  QImage image(kestrova::kPageWidth * 96 / 1000, kestrova::kPageHeight * 96 / 1000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    kestrova::QtDeviceContext dc(painter, fonts, 0.096, QPointF(0, 0), false);
    page.Draw(dc);
  }
}
BENCHMARK(BM_ScreenPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Fonts need a QGuiApplication; no display is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
