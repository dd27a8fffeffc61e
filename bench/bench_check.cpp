// The procedure check over many joints: 10,000 controller records read
// and checked against a procedure with a limit of every kind should take
// well under a second on one core. Run by hand:
//   build/bench/bench_check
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
