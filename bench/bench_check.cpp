// The procedure check over many joints: 10,000 records read and checked
// against a procedure with a limit of every kind should take well under a
// second on one core, also when half of them are data-logger records whose
// phases are found in curves of a few thousand samples. Run by hand on a
// release build:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel --target bench_check && build-rel/bench/bench_check
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "check/JointCheck.h"
#include "report/JointRecord.h"
#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

Procedure EveryKindOfLimit() {
  std::string error;
  return *ParseProcedure(
      R"({"title": "Bench", "source": {"document": "Bench", "edition": "1", "clause": "all"},
          "quantities": {
            "heater_temperature": {"unit": "F", "min": 400, "max": 450, "warn_margin": 5},
            "heat_pressure": {"unit": "psi", "min": 60, "max": 90},
            "fuse_pressure": {"unit": "psi", "min": 60, "max": 90, "warn_margin": 5},
            "cool_pressure": {"unit": "psi", "min": 60, "max": 90},
            "open_close": {"unit": "s", "by_wall_inch": [{"up_to": 0.5, "max": 8}, {"up_to": 1.0, "max": 10}]},
            "soak_time": {"unit": "s", "min": 90},
            "cool_time": {"unit": "min", "min_per_wall_inch": 11}}})",
      "bench.json", error);
}

// 10,000 reports of varied joints, read from their bytes and checked.
void BM_CheckTenThousandRecords(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> reports;
  for (int i = 0; i < 10000; ++i) {
    ControllerFields fields;
    fields.head.jointNumber = i;
    fields.actual.openClose = 6 + i % 7;
    fields.actual.heaterTemperature = 395 + i % 60;
    reports.push_back(RecordBuilder::Controller(fields));
  }
  const Procedure procedure = EveryKindOfLimit();
  for (auto _ : state) {
    int failed = 0;
    for (const auto& bytes : reports) {
      const auto record = ReadJointRecord(bytes);
      if (OverallVerdict(CheckJoint(*record, procedure)) == Verdict::Fail) ++failed;
    }
    benchmark::DoNotOptimize(failed);
  }
}
BENCHMARK(BM_CheckTenThousandRecords)->Unit(benchmark::kMillisecond);

// A fixed data-logger record of a thick-walled joint: a soak of 150 to
// 300 s and a cooling of 1200 to 2400 s, one sample a second, so 1,500 to
// 2,800 samples.
std::vector<std::uint8_t> LoggerReport(int i) {
  WeldCurveShape shape;
  shape.seed = static_cast<std::uint32_t>(i + 1);
  shape.soakSeconds = 150 + (i * 37) % 151;
  shape.coolSeconds = 1200 + (i * 131) % 1201;
  shape.openCloseSeconds = 6 + i % 7;
  FixedLoggerFields fields;
  fields.head.jointNumber = i;
  fields.heaterTemperature = 395 + i % 60;
  fields.samples = WeldCurve(shape);
  return RecordBuilder::FixedLogger(fields);
}

// 10,000 reports, every other one a data logger's, each read from its
// bytes, its curve segmented and checked: the whole of CheckReport.
void BM_CheckTenThousandMixedReports(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> reports;
  std::size_t samples = 0;
  for (int i = 0; i < 10000; ++i) {
    if (i % 2 == 0) {
      ControllerFields fields;
      fields.head.jointNumber = i;
      fields.actual.openClose = 6 + i % 7;
      reports.push_back(RecordBuilder::Controller(fields));
    } else {
      reports.push_back(LoggerReport(i));
      samples += ReadJointRecord(reports.back())->sampleCount;
    }
  }
  const Procedure procedure = EveryKindOfLimit();
  int unsegmented = 0;
  for (auto _ : state) {
    int failed = 0;
    unsegmented = 0;
    for (const auto& bytes : reports) {
      std::string whyNot;
      const auto result = CheckReport(bytes, procedure, CheckOptions{}, whyNot);
      if (result->verdict == Verdict::Fail) ++failed;
      if (result->family != ReportFamily::Controller && !result->phases.Found()) ++unsegmented;
    }
    benchmark::DoNotOptimize(failed);
  }
  state.counters["logger_samples"] = static_cast<double>(samples);
  state.counters["unsegmented"] = unsegmented;
}
BENCHMARK(BM_CheckTenThousandMixedReports)->Unit(benchmark::kMillisecond);

// 10,000 data-logger reports alone, the check's heaviest case.
void BM_CheckTenThousandLoggerReports(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> reports;
  for (int i = 0; i < 10000; ++i) reports.push_back(LoggerReport(i));
  const Procedure procedure = EveryKindOfLimit();
  for (auto _ : state) {
    int failed = 0;
    for (const auto& bytes : reports) {
      std::string whyNot;
      if (CheckReport(bytes, procedure, CheckOptions{}, whyNot)->verdict == Verdict::Fail) ++failed;
    }
    benchmark::DoNotOptimize(failed);
  }
}
BENCHMARK(BM_CheckTenThousandLoggerReports)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check alone, records already read.
void BM_CheckOnly(benchmark::State& state) {
  const auto record = *ReadJointRecord(RecordBuilder::Controller({}));
  const Procedure procedure = EveryKindOfLimit();
  for (auto _ : state) benchmark::DoNotOptimize(CheckJoint(record, procedure));
}
BENCHMARK(BM_CheckOnly);

}  // namespace
}  // namespace kestrova

BENCHMARK_MAIN();
