#include "register/OpenJointStore.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "register/PostgresJointStore.h"
#include "register/SqliteJointStore.h"

namespace kestrova {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "/";
}

bool IsPostgres(const std::string& location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
         location.find("dbname=") != std::string::npos;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

StoreIdentity StoreIdentity::OfThisProcess() {
  StoreIdentity identity;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found != nullptr && found->pw_name != nullptr) {
    identity.user = found->pw_name;
  } else {
    identity.user = std::to_string(::getuid());
  }
  long hostMax = ::sysconf(_SC_HOST_NAME_MAX);
  std::vector<char> host(static_cast<std::size_t>(hostMax > 0 ? hostMax : 255) + 1, '\0');
  if (::gethostname(host.data(), host.size() - 1) == 0) identity.host = host.data();
  if (identity.host.empty()) identity.host = "localhost";
  return identity;
}

std::string DefaultRegisterPath() {
  std::string data;
  // The XDG rule: a relative XDG_DATA_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    data = xdg;
  } else {
    data = HomeFolder() + "/.local/share";
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/kestrova/joints.sqlite";
}

OpenedStore OpenJointStore(const std::string& location, const StoreIdentity& identity) {
  OpenedStore opened;
  if (IsPostgres(location)) {
    std::unique_ptr<PostgresJointStore> store;
    opened.status = PostgresJointStore::Open(location, identity, store, opened.error);
    opened.store = std::move(store);
  } else {
    std::unique_ptr<SqliteJointStore> store;
    opened.status =
        SqliteJointStore::Open(location.empty() ? DefaultRegisterPath() : location, identity, store, opened.error);
    opened.store = std::move(store);
  }
  if (opened.status != 0) opened.store.reset();
  return opened;
}

int SetAsideDamagedRegister(const std::string& path, std::string& movedTo) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string target = path + ".damaged-" + stamp;
  // Twice in one second: never move over an earlier one.
  for (int n = 2; Exists(target) || Exists(target + "-wal"); ++n) {
    target = path + ".damaged-" + stamp + "-" + std::to_string(n);
  }
  if (::rename(path.c_str(), target.c_str()) != 0) return -errno;
  // SQLite finds a file's write-ahead log by its name: they move together.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (Exists(from) && ::rename(from.c_str(), (target + suffix).c_str()) != 0) return -errno;
  }
  movedTo = target;
  return 0;
}

}  // namespace kestrova
