// The joint register's costs, run by hand in a release build:
//   build-rel/bench/bench_register
// - a cold scan of 10,000 generated reports (controllers and both data
//   loggers, in 300 download folders) into a new SQLite file, and the same
//   into a new PostgreSQL database;
// - a rescan of the same folder with nothing changed;
// - one page (100 joints) of filtered, sorted queries and a count over
//   100,000 joints, on SQLite and on a PostgreSQL server started for the
//   run (a private cluster in a temporary folder, as the tests use).
// The 100,000 joints are the 10,000 scanned ones and nine copies of each
// with other bytes (other sha256, job and path), written by SQL.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "register/PostgresDatabase.h"
#include "register/PostgresJointStore.h"
#include "register/RegisterSchema.h"
#include "register/SqliteDatabase.h"
#include "register/SqliteJointStore.h"
#include "report/RecordBuilder.h"
#include "support/PrivatePostgres.h"
#include "support/TempDir.h"

namespace {

using namespace kestrova;
namespace fs = std::filesystem;

constexpr int kReports = 10000;

std::vector<std::uint8_t> Report(int i) {
  RecordHead head;
  head.jointNumber = i % 500 + 1;
  head.jobNumber = "J-2026-" + std::to_string(1000 + i % 97);
  head.employee = "E-" + std::to_string(1100 + i % 23);
  head.machineId = "FM-" + std::to_string(400 + i % 31);
  head.month = 1 + i % 12;
  head.day = 1 + (i / 12) % 28;
  head.year = 25 + i % 2;
  head.hour = 6 + i % 12;
  head.minute = i % 60;
  head.second = (i * 7) % 60;
  head.pipeSize = std::to_string(2 + (i % 6) * 2);
  WeldCurveShape curve;
  curve.seed = static_cast<std::uint32_t>(i);
  switch (i % 10) {
    case 0:
    case 1: {
      FixedLoggerFields f;
      f.head = head;
      f.samples = WeldCurve(curve);
      return RecordBuilder::FixedLogger(f);
    }
    case 2:
    case 3: {
      PackedLoggerFields f;
      f.jointNumber = head.jointNumber;
      f.jobNumber = head.jobNumber;
      f.employee = head.employee;
      f.machineId = head.machineId;
      f.firstDateByte = head.month;
      f.secondDateByte = head.day;
      f.year = head.year;
      f.samples = WeldCurve(curve);
      return RecordBuilder::PackedLogger(f);
    }
    default: {
      ControllerFields f;
      f.identifier = std::string(i % 2 ? kIdZvkUz : kIdZvkKe);
      f.head = head;
      // Most welds complete; one in seven fails for one of the reasons.
      f.status = i % 7 == 0 ? 1 + i % 10 : 0;
      return RecordBuilder::Controller(f);
    }
  }
}

struct Fixture {
  test::TempDir dir;
  std::string reports = dir.File("reports");
  StoreIdentity identity{"bench", "bench-host"};
  std::string sqlite100k = dir.File("joints-100k.sqlite");
  std::unique_ptr<test::PrivatePostgres> server;
  std::string postgres100k;

  Fixture() {
    for (int i = 0; i < kReports; ++i) {
      const fs::path path = fs::path(reports) / ("2026-" + std::to_string(100 + i % 300) + " 0800") /
                            ("joint-" + std::to_string(i) + ".wdx");
      fs::create_directories(path.parent_path());
      const auto bytes = Report(i);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  test::PrivatePostgres& Server() {
    if (!server) server = std::make_unique<test::PrivatePostgres>();
    return *server;
  }
};
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Nine more joints for every joint: the same columns with other bytes.
int Multiply(SqlDatabase& db) {
  std::string copies;
  for (int n = 1; n <= 9; ++n) copies += (n == 1 ? "SELECT 1 AS n" : " UNION ALL SELECT " + std::to_string(n));
  const std::string columns =
      "identifier, family, date_time, joint_number, employee, passport, machine_id, machine_model, pipe, "
      "fusion_spec, status, status_code, simulation, samples, recording_length, folder, file_count, "
      "target_heat_pressure, actual_heat_pressure, employee_key, machine_key, pipe_key, folder_key";
  return db.Execute("INSERT INTO joints (sha256, job, job_key, search_key, path, " + columns +
                    ") SELECT j.sha256 || '-' || k.n, j.job || '/' || k.n, j.job_key || '/' || k.n, j.job_key || '/' "
                    "|| k.n || substr(j.search_key, length(j.job_key) + 1), j.path || '.' || k.n, " +
                    columns + " FROM joints j CROSS JOIN (" + copies + ") k");
}

// The copies were written by SQL, past the store: the SQLite file's
// trigram indexes are filled from the joints again, as a migration does.
int FillTextIndexes(SqlDatabase& db) {
  if (db.Dialect() != SqlDialect::Sqlite) return 0;
  for (const TextIndex& index : TextIndexes()) {
    const std::string table = index.table;
    if (int status = db.Execute("INSERT INTO " + table + " (" + table + ") VALUES ('rebuild')"); status != 0) {
      return status;
    }
  }
  return 0;
}

void ScanOrSkip(benchmark::State& state, JointStore& store, ScanSummary& summary) {
  if (store.Scan(Shared().reports, summary) != 0) state.SkipWithError(store.LastError().c_str());
}

void BM_SqliteColdScan10k(benchmark::State& state) {
  Fixture& f = Shared();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<SqliteJointStore> store;
    std::string error;
    SqliteJointStore::Open(f.dir.File("cold-" + std::to_string(round++) + ".sqlite"), f.identity, store, error);
    state.ResumeTiming();
    if (!store) {
      state.SkipWithError(error.c_str());
      break;
    }
    ScanSummary summary;
    ScanOrSkip(state, *store, summary);
    if (summary.read != kReports) state.SkipWithError("not every report was read");
  }
}
BENCHMARK(BM_SqliteColdScan10k)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SqliteRescan10k(benchmark::State& state) {
  Fixture& f = Shared();
  std::unique_ptr<SqliteJointStore> store;
  std::string error;
  SqliteJointStore::Open(f.dir.File("rescan.sqlite"), f.identity, store, error);
  ScanSummary summary;
  ScanOrSkip(state, *store, summary);
  for (auto _ : state) {
    ScanOrSkip(state, *store, summary);
    if (summary.unchanged != kReports) state.SkipWithError("a file was read again");
  }
}
BENCHMARK(BM_SqliteRescan10k)->Unit(benchmark::kMillisecond);

void BM_PostgresColdScan10k(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.Server().Ready()) {
    state.SkipWithError(f.Server().Error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<PostgresJointStore> store;
    std::string error;
    PostgresJointStore::Open(f.Server().NewDatabase(), f.identity, store, error);
    state.ResumeTiming();
    if (!store) {
      state.SkipWithError(error.c_str());
      break;
    }
    ScanSummary summary;
    ScanOrSkip(state, *store, summary);
  }
}
BENCHMARK(BM_PostgresColdScan10k)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PostgresRescan10k(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.Server().Ready()) {
    state.SkipWithError(f.Server().Error().c_str());
    return;
  }
  std::unique_ptr<PostgresJointStore> store;
  std::string error;
  PostgresJointStore::Open(f.Server().NewDatabase(), f.identity, store, error);
  ScanSummary summary;
  ScanOrSkip(state, *store, summary);
  for (auto _ : state) ScanOrSkip(state, *store, summary);
}
BENCHMARK(BM_PostgresRescan10k)->Unit(benchmark::kMillisecond);

// The register of 100,000 joints of either kind, made once.
JointStore* HundredThousand(bool postgres, std::string& error) {
  static std::unique_ptr<JointStore> stores[2];
  static std::string failed[2];
  std::unique_ptr<JointStore>& store = stores[postgres ? 1 : 0];
  if (store) return store.get();
  if (!failed[postgres ? 1 : 0].empty()) {
    error = failed[postgres ? 1 : 0];
    return nullptr;
  }
  struct Remember {
    std::string& error;
    std::string& failed;
    ~Remember() { failed = error.empty() ? std::string() : error; }
  } remember{error, failed[postgres ? 1 : 0]};
  Fixture& f = Shared();
  std::string location = f.sqlite100k;
  if (postgres) {
    if (!f.Server().Ready()) {
      error = f.Server().Error();
      return nullptr;
    }
    location = f.Server().NewDatabase();
  }
  std::unique_ptr<SqlDatabase> db;
  if (postgres) {
    std::unique_ptr<PostgresJointStore> s;
    if (PostgresJointStore::Open(location, f.identity, s, error) != 0) return nullptr;
    store = std::move(s);
    std::unique_ptr<PostgresDatabase> raw;
    if (PostgresDatabase::Open(location, raw, error) != 0) return nullptr;
    db = std::move(raw);
  } else {
    std::unique_ptr<SqliteJointStore> s;
    if (SqliteJointStore::Open(location, f.identity, s, error) != 0) return nullptr;
    store = std::move(s);
    std::unique_ptr<SqliteDatabase> raw;
    if (SqliteDatabase::Open(location, 10000, raw, error) != 0) return nullptr;
    db = std::move(raw);
  }
  ScanSummary summary;
  if (store->Scan(f.reports, summary) != 0 || Multiply(*db) != 0 || FillTextIndexes(*db) != 0 ||
      db->Execute("ANALYZE") != 0) {
    error = store->LastError() + db->LastError();
    store.reset();
    return nullptr;
  }
  return store.get();
}

struct PageCase {
  const char* name;
  JointQuery query;
};
std::vector<PageCase> PageCases() {
  std::vector<PageCase> cases;
  JointQuery newest;
  newest.sortBy = JointColumn::DateTime;
  newest.descending = true;
  cases.push_back({"newest first, no filter", newest});
  JointQuery failures = newest;
  failures.filter.family = ReportFamily::Controller;
  failures.filter.status = "Fail";
  failures.filter.from = "2026-03-01";
  failures.filter.to = "2026-05-31";
  cases.push_back({"controller failures of three months, newest first", failures});
  JointQuery text;
  text.filter.text = "fm-41";
  text.sortBy = JointColumn::Job;
  cases.push_back({"search text, by job", text});
  JointQuery rare;
  rare.filter.job = "J-2026-1042/7";
  rare.filter.employee = "E-1105";
  rare.sortBy = JointColumn::Joint;
  rare.descending = true;
  cases.push_back({"job and operator (few hits), by joint", rare});
  JointQuery deep = newest;
  deep.filter.family = ReportFamily::LoggerFixed;
  deep.offset = 5000;
  cases.push_back({"fixed loggers, page 51, newest first", deep});
  JointQuery folder;
  folder.filter.folder = "2026-117";
  folder.sortBy = JointColumn::Folder;
  cases.push_back({"one download folder, by folder", folder});
  return cases;
}

void BM_Page(benchmark::State& state) {
  const bool postgres = state.range(0) != 0;
  const PageCase c = PageCases()[static_cast<std::size_t>(state.range(1))];
  std::string error;
  JointStore* store = HundredThousand(postgres, error);
  if (store == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<JointEntry> page;
  for (auto _ : state) {
    if (store->Query(c.query, page) != 0) state.SkipWithError(store->LastError().c_str());
    benchmark::DoNotOptimize(page.data());
  }
  state.SetLabel(std::string(postgres ? "PostgreSQL: " : "SQLite: ") + c.name + " (" + std::to_string(page.size()) +
                 " rows)");
}
BENCHMARK(BM_Page)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

void BM_Count(benchmark::State& state) {
  const bool postgres = state.range(0) != 0;
  const PageCase c = PageCases()[static_cast<std::size_t>(state.range(1))];
  std::string error;
  JointStore* store = HundredThousand(postgres, error);
  if (store == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  JointCounts counts;
  for (auto _ : state) {
    if (store->Count(c.query.filter, counts) != 0) state.SkipWithError(store->LastError().c_str());
  }
  state.SetLabel(std::string(postgres ? "PostgreSQL: " : "SQLite: ") + c.name + " (" + std::to_string(counts.joints) +
                 " joints)");
}
BENCHMARK(BM_Count)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The server and the reports go before the program ends.
  Shared().server.reset();
  return 0;
}
