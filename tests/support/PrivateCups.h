#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace kestrova::test {

// A CUPS scheduler of the tests' own, never the machine's: its
// configuration, spool, logs and socket in a temporary folder, and one
// queue, kQueue, whose backend copies every job it is sent into a folder
// as job-N.pdf; the queue is the scheduler's default. CUPS_SERVER points
// this process at it (libcups reads it once, so a process talks to one
// scheduler: ForThisProcess()); programs a test starts get
// ServerEnvironment(). The scheduler stops when the process ends, also
// when it ends by a crash.
//
// As root the scheduler runs its helpers as "lp", as a packaged one does;
// the queue's backend is private to root, so it runs as root and can
// write into the test's folder. As another user everything runs as that
// user.
class PrivateCups {
 public:
  static constexpr const char* kQueue = "kestrova-test";

  // The scheduler of this test process, started at the first call.
  static PrivateCups& ForThisProcess();

  PrivateCups();
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Whether the scheduler runs with its queue; Error() says why not.
  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }
  const std::string& Socket() const { return socket_; }
  std::string ServerEnvironment() const { return "CUPS_SERVER=" + socket_; }

  // The number of jobs the queue has finished so far.
  std::size_t JobCount() const { return Finished().size(); }
  // The files of the jobs the queue has finished after the first `after`,
  // in job order, once there are `count` of them or `limit` has passed.
  std::vector<std::string> WaitForJobs(std::size_t count, std::chrono::milliseconds limit, std::size_t after = 0) const;

 private:
  bool Start();
  std::vector<std::string> Finished() const;

  TempDir dir_;
  std::string socket_;
  std::string jobs_;
  int pid_ = -1;
  bool ready_ = false;
  std::string error_;
};

// The number of pages of a PDF file, counted from its page objects.
int PdfPageCount(const std::string& path);

}  // namespace kestrova::test
