// Load and build of every sample report, and rebuilds after a unit change:
// what opening a report and switching units cost. Run by hand:
//   build/bench/bench_report
#include <benchmark/benchmark.h>

#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/SampleReports.h"

namespace {

void BM_LoadAndBuild(benchmark::State& state) {
  const auto samples = kestrova::SampleReports();
  const auto& sample = samples[static_cast<std::size_t>(state.range(0))];
  kestrova::MemoryProfile profile;
  kestrova::SilentPrompts prompts;
  kestrova::CKestrovaDoc doc(profile, prompts);
  for (auto _ : state) {
    doc.DeleteContents();
    doc.LoadRecord(sample.bytes);
    benchmark::DoNotOptimize(doc.m_reportLines.data());
  }
  state.SetLabel(sample.fileName);
}
BENCHMARK(BM_LoadAndBuild)->DenseRange(0, 6);

void BM_UnitChangeRebuild(benchmark::State& state) {
  const auto samples = kestrova::SampleReports();
  kestrova::MemoryProfile profile;
  kestrova::SilentPrompts prompts;
  kestrova::CKestrovaDoc doc(profile, prompts);
  doc.LoadRecord(samples[static_cast<std::size_t>(state.range(0))].bytes);
  int unit = 0;
  for (auto _ : state) {
    unit = (unit + 1) % 3;
    doc.OnChoosePressureUnit(unit);
  }
  state.SetLabel(samples[static_cast<std::size_t>(state.range(0))].fileName);
}
BENCHMARK(BM_UnitChangeRebuild)->DenseRange(0, 6);

}  // namespace

BENCHMARK_MAIN();
