#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "register/JointStore.h"
#include "register/OpenJointStore.h"
#include "support/TempDir.h"

namespace kestrova::test {

// The two stores the register's cases run against: a SQLite file in the
// test's folder, and a fresh database on the tests' own PostgreSQL server.
enum class StoreKind { Sqlite, Postgres };

inline std::string KindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

// The location of a new, empty register of this kind: a file path or a
// connection string. For PostgreSQL the test fails (never skips) when the
// server cannot be started, with the reason.
std::string NewRegister(StoreKind kind, const TempDir& dir);

// Opens a register; status and error as the stores answer them.
std::unique_ptr<JointStore> OpenStore(StoreKind kind, const std::string& location, const StoreIdentity& identity,
                                      const Clock& clock, int& status, std::string& error);

// December 19th, 2026, at noon: records' two-digit years are read against 2026.
std::time_t TestNow();

}  // namespace kestrova::test
