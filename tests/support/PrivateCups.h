#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace kestrova::test {

// A CUPS scheduler of the test's own, never the machine's: its
// configuration, spool, logs and socket in a temporary folder, and one
// queue, kQueue, whose backend copies every job it is sent into a folder
// as job-N.pdf. CUPS_SERVER points this process at it from construction
// on (before anything reads it: libcups reads it once); programs the test
// starts get ServerEnvironment(). The scheduler stops with the object.
//
// As root the scheduler runs its helpers as "lp", as a packaged one does;
// the queue's backend is private to root, so it runs as root and can
// write into the test's folder. As another user everything runs as that
// user.
class PrivateCups {
 public:
  static constexpr const char* kQueue = "kestrova-test";

  PrivateCups();
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Whether the scheduler runs with its queue; Error() says why not.
  bool Ready() const { return ready_; }
  const std::string& Error() const { return error_; }
  const std::string& Socket() const { return socket_; }
  std::string ServerEnvironment() const { return "CUPS_SERVER=" + socket_; }

  // The files of the jobs the queue has finished, in job order, once there
  // are `count` of them or `limit` has passed.
  std::vector<std::string> WaitForJobs(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  bool Start();

  TempDir dir_;
  std::string socket_;
  std::string jobs_;
  std::unique_ptr<Program> cupsd_;
  bool ready_ = false;
  std::string error_;
};

// The number of pages of a PDF file, counted from its page objects.
int PdfPageCount(const std::string& path);

}  // namespace kestrova::test
