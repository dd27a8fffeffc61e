#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova::tools::stop_signals {

// Set by a stop signal; the pipe's read end becomes readable at the same
// moment, for a poll loop to wake on.
inline volatile sig_atomic_t g_requested = 0;
inline int g_pipe[2] = {-1, -1};

}  // namespace kestrova::tools::stop_signals

extern "C" inline void KestrovaToolsOnStopSignal(int) {
  const int saved = errno;
  kestrova::tools::stop_signals::g_requested = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(kestrova::tools::stop_signals::g_pipe[1], &byte, 1);
  errno = saved;
}

namespace kestrova::tools {

// How the tools stop: SIGTERM and SIGINT (and SIGHUP when `hangUpStops`)
// ask them to, through a flag and a self-pipe; SIGPIPE is ignored, so that
// a reader that went away does not kill a tool in the middle of its work.
inline bool InstallStopSignals(bool hangUpStops = false) {
  if (pipe2(stop_signals::g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction stop {};
  stop.sa_handler = KestrovaToolsOnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return sigaction(SIGTERM, &stop, nullptr) == 0 && sigaction(SIGINT, &stop, nullptr) == 0 &&
         (!hangUpStops || sigaction(SIGHUP, &stop, nullptr) == 0) && sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

// Readable once a stop signal has come.
inline int StopSignalFd() {
  return stop_signals::g_pipe[0];
}
inline bool StopRequested() {
  return stop_signals::g_requested != 0;
}

}  // namespace kestrova::tools
