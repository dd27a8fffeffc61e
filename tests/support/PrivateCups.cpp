/*
 * Runs a separate CUPS scheduler for tests, with its configuration, spool, logs and socket all in
 * one folder. Start writes that setup, forks cupsd, waits until the socket answers and only then
 * adds a queue with lpadmin. The queue's backend is a shell script that drops each job as a PDF
 * into the jobs folder. Finished and WaitForJobs watch that folder rather than asking the
 * scheduler, and PdfPageCount inspects what arrived.
 */
#include "support/PrivateCups.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/ProgramRun.h"

namespace kestrova::test {
namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kCupsFolder = "/usr/lib/cups";

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

// Tells whether something is listening by making a real connection and closing it at once. A
// socket file that merely exists is not enough.
bool Accepts(const std::string& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The struct starts zeroed and the last byte is left out of the copy, so the path stays
  // terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

PrivateCups::PrivateCups() {
  ready_ = Start();
}

// On failure this returns false with the reason in error_. Once the fork has succeeded pid_ is
// set, so the destructor stops the scheduler even if a later step fails.
bool PrivateCups::Start() {
  namespace fs = std::filesystem;
  const std::string root = dir_.path();
  socket_ = root + "/cups.sock";
  jobs_ = root + "/jobs";
  for (const char* tool : {kCupsd, kLpadmin}) {
    if (::access(tool, X_OK) != 0) {
      error_ = std::string(tool) + " is missing: scripts/setup.sh installs cups and cups-client";
      return false;
    }
  }
  for (const char* folder : {"conf", "spool", "cache", "state", "tmp", "log", "jobs", "bin/backend"}) {
    fs::create_directories(root + "/" + folder);
  }
  // The scheduler's own helpers come from the installed CUPS; the backend
  // is the queue's own.
  for (const char* part : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"}) {
    std::error_code ignored;
    if (fs::exists(std::string(kCupsFolder) + "/" + part)) {
      fs::create_directory_symlink(std::string(kCupsFolder) + "/" + part, root + "/bin/" + part, ignored);
    }
  }
  // CUPS passes a file name as the sixth argument or else sends the job on standard input. The
  // copy is written as .job-N and then renamed within the same folder, so Finished, which looks
  // for names starting with job-, cannot pick up a half-written file.
  WriteFile(root + "/bin/backend/" + kQueue,
            "#!/bin/sh\n"
            "# Copies each job into the folder the device names, whole or not at all.\n"
            "if [ $# -eq 0 ]; then echo 'direct kestrova-test \"Unknown\" \"Kestrova test output\"'; exit 0; fi\n"
            "folder=${DEVICE_URI#*:}\n"
            "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$folder/.job-$1\" || exit 1\n"
            "mv \"$folder/.job-$1\" \"$folder/job-$1.pdf\"\n",
            0700);

  // A scheduler started by root needs an unprivileged account for its helpers, here lp. Any other
  // user cannot switch accounts, so the current user and group are used, by number if they have no
  // name.
  const bool root_user = ::geteuid() == 0;
  std::string user = "lp", groupName = "lp", systemGroup = "root";
  if (!root_user) {
    const passwd* pw = ::getpwuid(::geteuid());
    const struct group* gr = ::getgrgid(::getegid());
    user = pw != nullptr ? pw->pw_name : std::to_string(::geteuid());
    groupName = gr != nullptr ? gr->gr_name : std::to_string(::getegid());
    systemGroup = groupName;
  }
  WriteFile(root + "/conf/cupsd.conf",
            "Listen " + socket_ +
                "\n"
                "LogLevel warn\n"
                "WebInterface No\n"
                "Browsing No\n"
                "DefaultAuthType None\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  WriteFile(root + "/conf/cups-files.conf", "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nCacheDir " +
                                                root + "/cache\nStateDir " + root + "/state\nTempDir " + root +
                                                "/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                                "/log/access_log\nPageLog " + root + "/log/page_log\nServerBin " +
                                                root + "/bin\nDataDir /usr/share/cups\nUser " + user + "\nGroup " +
                                                groupName + "\nSystemGroup " + systemGroup + "\nSandboxing relaxed\n");
  // This changes the environment of the whole test process, so libcups calls made here and in
  // programs it starts reach the private socket instead of the system's scheduler.
  setenv("CUPS_SERVER", socket_.c_str(), 1);

  // Forked rather than spawned so that the scheduler gets a signal to end
  // when this process ends, however it ends: no scheduler outlives its
  // tests. The child calls only what is safe between fork and exec.
  std::vector<std::string> argv = {kCupsd, "-f", "-c", root + "/conf/cupsd.conf", "-s", root + "/conf/cups-files.conf"};
  // args points into the strings of argv, so argv must stay alive and unchanged until exec. These
  // and the log path are prepared before the fork because the child must not allocate memory.
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const std::string log = root + "/log/cupsd.err";
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, no signal would ever come. A changed parent id
    // reveals that case, and the child leaves.
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) {
    error_ = "could not start cupsd";
    return false;
  }
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + seconds(15);
  while (!Accepts(socket_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "cupsd did not start: " + ReadText(root + "/log/cupsd.err") + ReadText(root + "/log/error_log");
      return false;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
  // it would ask for encryption. The raw model passes documents on unfiltered, and the backend
  // takes the folder from the part of the device after the colon.
  const int added =
      RunToExit({kLpadmin, "-h", socket_, "-p", kQueue, "-E", "-v", std::string(kQueue) + ":" + jobs_, "-m", "raw"},
                root + "/log/lpadmin.out", root + "/log/lpadmin.err", seconds(20));
  // The queue is also the scheduler's default, as a user's one printer is.
  const int made = added == 0 ? RunToExit({kLpadmin, "-h", socket_, "-d", kQueue}, root + "/log/lpadmin.out",
                                          root + "/log/lpadmin.err", seconds(20))
                              : added;
  if (made != 0) {
    error_ = "lpadmin could not add the queue: " + ReadText(root + "/log/lpadmin.err");
    return false;
  }
  return true;
}

// Constructed on the first call and destroyed at normal process exit, so all callers share one
// scheduler. Jobs from earlier tests therefore remain in the folder, which is what the after
// argument of WaitForJobs is for.
PrivateCups& PrivateCups::ForThisProcess() {
  static PrivateCups scheduler;
  return scheduler;
}

PrivateCups::~PrivateCups() {
  // The scheduler ends its jobs and exits on SIGTERM; one that does not is
  // killed after the wait.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (WaitForExit(pid_, seconds(10)) < 0) ::kill(pid_, SIGKILL);
  }
}

std::vector<std::string> PrivateCups::Finished() const {
  std::vector<std::string> jobs;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(jobs_, ignored)) {
    if (entry.path().filename().string().starts_with("job-")) jobs.push_back(entry.path().string());
  }
  // job-N.pdf in the order of N.
  std::sort(jobs.begin(), jobs.end(), [](const std::string& a, const std::string& b) {
    // Shorter names come first, so job-9.pdf precedes job-10.pdf, which plain text order would
    // reverse. At equal length text order and number order agree.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return jobs;
}

std::vector<std::string> PrivateCups::WaitForJobs(std::size_t count, std::chrono::milliseconds limit,
                                                  std::size_t after) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::vector<std::string> jobs = Finished();
    // Drops the jobs that were there before: with after 2 and three files, just the third is left.
    // The min keeps the erase within the list when fewer have arrived.
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(std::min(after, jobs.size())));
    // On timeout the jobs found so far are returned, so the caller must check the size. It can
    // also exceed count if several arrive between two looks.
    if (jobs.size() >= count || std::chrono::steady_clock::now() > deadline) return jobs;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

int PdfPageCount(const std::string& path) {
  const std::string bytes = ReadText(path);
  // The character after Page must not be an s, which leaves out the /Type /Pages tree nodes. The
  // search reads raw bytes, so it counts page objects that are stored uncompressed.
  const std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(
      std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

}  // namespace kestrova::test
