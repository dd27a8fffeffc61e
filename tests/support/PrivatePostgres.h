#pragma once

#include <string>

#include "support/TempDir.h"

namespace kestrova::test {

// A PostgreSQL server of the tests' own, never the machine's: a cluster
// made by initdb in a temporary folder, listening on no TCP port, only on
// a Unix socket in that folder, with trust authentication for one test
// user. As root the cluster is made and run as "nobody" (PostgreSQL
// refuses to run as root); otherwise as the user running the tests.
//
// The server is a child of the test process and dies with it, also when
// the test process ends by a crash; Stop() ends it in order and removes
// the folder. Each test takes a database of its own (NewDatabase), so
// that tests never see each other's rows.
class PrivatePostgres {
 public:
  static constexpr const char* kUser = "kestrova_test";

  // The server of this test process, started at the first call.
  static PrivatePostgres& ForThisProcess();
  // Stops the server of this process if one was started (the test
  // environment's tear-down).
  static void StopForThisProcess();

  PrivatePostgres();
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // Whether the server runs; Error() says why not (e.g. no PostgreSQL
  // server programs installed).
  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }

  // A connection string ("host=FOLDER port=N user=... dbname=NAME").
  std::string Connection(const std::string& database) const;
  // Creates a fresh, empty database; its connection string, or "" with
  // Error() set.
  std::string NewDatabase();

  void Stop();

 private:
  bool Start();

  TempDir dir_;
  std::string socketFolder_;
  int pid_ = -1;
  int databases_ = 0;
  bool ready_ = false;
  std::string error_;
};

// The newest PostgreSQL server programs' folder, /usr/lib/postgresql/N/bin,
// or "" when there is none.
std::string PostgresBinFolder();

}  // namespace kestrova::test
