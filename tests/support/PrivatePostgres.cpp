#include "support/PrivatePostgres.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "support/ProgramRun.h"

namespace kestrova::test {
namespace {

constexpr int kPort = 5432;  // only names the socket file: the folder is the test's own

struct RunAs {
  bool change = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// PostgreSQL will not run as root: the tests' server then runs as nobody.
RunAs UnprivilegedUser() {
  RunAs as;
  if (::geteuid() != 0) return as;
  if (const passwd* nobody = ::getpwnam("nobody")) {
    as.change = true;
    as.uid = nobody->pw_uid;
    as.gid = nobody->pw_gid;
  }
  return as;
}

// Starts a program as `as`, in `folder`, its output into `log`; with
// `dieWithUs` it is killed when the test process ends, however it ends.
pid_t Spawn(const std::vector<std::string>& argv, const RunAs& as, const std::string& folder, const std::string& log,
            bool dieWithUs) {
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (as.change && (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)) ::_exit(126);
  // After the change of user, which would clear it.
  if (dieWithUs) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
  }
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in >= 0) ::dup2(in, 0);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  ::execv(argp[0], argp.data());
  ::_exit(127);
}

PrivatePostgres*& Instance() {
  static PrivatePostgres* instance = nullptr;
  return instance;
}

}  // namespace

std::string PostgresBinFolder() {
  std::error_code ec;
  std::string best;
  int bestVersion = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    const int version = std::atoi(name.c_str());
    const std::string bin = entry.path().string() + "/bin";
    if (version > bestVersion && ::access((bin + "/initdb").c_str(), X_OK) == 0 &&
        ::access((bin + "/postgres").c_str(), X_OK) == 0) {
      best = bin;
      bestVersion = version;
    }
  }
  return best;
}

PrivatePostgres& PrivatePostgres::ForThisProcess() {
  if (Instance() == nullptr) Instance() = new PrivatePostgres();
  return *Instance();
}

void PrivatePostgres::StopForThisProcess() {
  delete Instance();
  Instance() = nullptr;
}

PrivatePostgres::PrivatePostgres() {
  ready_ = Start();
}

PrivatePostgres::~PrivatePostgres() {
  Stop();
}

bool PrivatePostgres::Start() {
  const std::string bin = PostgresBinFolder();
  if (bin.empty()) {
    error_ =
        "No PostgreSQL server programs under /usr/lib/postgresql/*/bin: install Debian's postgresql package "
        "(scripts/setup.sh does)";
    return false;
  }
  const RunAs as = UnprivilegedUser();
  socketFolder_ = dir_.path();
  const std::string data = dir_.File("data");
  const std::string log = dir_.File("server.log");
  if (as.change && ::chown(dir_.path().c_str(), as.uid, as.gid) != 0) {
    error_ = "cannot give the test folder to nobody";
    return false;
  }
  const pid_t initdb =
      Spawn({bin + "/initdb", "-D", data, "-U", kUser, "-A", "trust", "--no-sync", "-E", "UTF8", "--locale=C"}, as,
            dir_.path(), log, true);
  int status = 0;
  if (initdb < 0 || ::waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "initdb failed: " + ReadText(log);
    return false;
  }
  // No TCP at all, the socket in the test's folder, and no fsync: the
  // cluster is thrown away.
  pid_ = Spawn({bin + "/postgres", "-D", data, "-k", socketFolder_, "-h", "", "-p", std::to_string(kPort), "-F", "-c",
                "max_connections=50"},
               as, dir_.path(), log, true);
  if (pid_ < 0) {
    error_ = "cannot start postgres";
    return false;
  }
  const std::string probe = Connection("postgres");
  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (PQping(probe.c_str()) != PQPING_OK) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "postgres ended at its start: " + ReadText(log);
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error_ = "postgres did not accept connections within 30 s: " + ReadText(log);
      return false;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

std::string PrivatePostgres::Connection(const std::string& database) const {
  return "host=" + socketFolder_ + " port=" + std::to_string(kPort) + " user=" + kUser + " dbname=" + database;
}

std::string PrivatePostgres::NewDatabase() {
  if (!ready_) return {};
  const std::string name = "register_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
  PGconn* conn = PQconnectdb(Connection("postgres").c_str());
  std::string connection;
  if (PQstatus(conn) == CONNECTION_OK) {
    // The name is the test's own, made of letters and digits.
    PGresult* result = PQexec(conn, ("CREATE DATABASE " + name + " TEMPLATE template0").c_str());
    if (PQresultStatus(result) == PGRES_COMMAND_OK) {
      connection = Connection(name);
    } else {
      error_ = std::string("CREATE DATABASE failed: ") + PQresultErrorMessage(result);
    }
    PQclear(result);
  } else {
    error_ = std::string("cannot connect to the tests' server: ") + PQerrorMessage(conn);
  }
  PQfinish(conn);
  return connection;
}

void PrivatePostgres::Stop() {
  if (pid_ > 0) {
    // Fast shutdown: sessions are ended, the server stops at once.
    ::kill(pid_, SIGINT);
    if (WaitForExit(pid_, seconds(10)) < 0) ::kill(pid_, SIGKILL);
    pid_ = -1;
  }
  ready_ = false;
}

}  // namespace kestrova::test
