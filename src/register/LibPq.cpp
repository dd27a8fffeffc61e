#include "register/LibPq.h"

#include <dlfcn.h>

#include <mutex>

namespace kestrova {
namespace {

struct Loaded {
  LibPq functions{};
  std::string error;
  bool ok = false;
};

template <typename F>
bool Resolve(void* library, const char* name, F& function, std::string& error) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    error = std::string("the PostgreSQL client library has no ") + name;
    return false;
  }
  function = reinterpret_cast<F>(symbol);
  return true;
}

Loaded Load() {
  Loaded loaded;
  // The soname the headers were made for: a library of another major
  // version might lay out its structures differently.
  void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    loaded.error = "The PostgreSQL client library libpq.so.5 cannot be loaded (" +
                   std::string(why != nullptr ? why : "not found") + "); install the package libpq5";
    return loaded;
  }
  LibPq& f = loaded.functions;
  std::string& e = loaded.error;
  loaded.ok = Resolve(library, "PQconnectdb", f.connectdb, e) && Resolve(library, "PQstatus", f.status, e) &&
              Resolve(library, "PQerrorMessage", f.errorMessage, e) && Resolve(library, "PQfinish", f.finish, e) &&
              Resolve(library, "PQsetClientEncoding", f.setClientEncoding, e) &&
              Resolve(library, "PQsetNoticeProcessor", f.setNoticeProcessor, e) &&
              Resolve(library, "PQconninfoParse", f.conninfoParse, e) &&
              Resolve(library, "PQconninfoFree", f.conninfoFree, e) && Resolve(library, "PQfreemem", f.freemem, e) &&
              Resolve(library, "PQprepare", f.prepare, e) && Resolve(library, "PQexecPrepared", f.execPrepared, e) &&
              Resolve(library, "PQexec", f.exec, e) && Resolve(library, "PQresultStatus", f.resultStatus, e) &&
              Resolve(library, "PQresultErrorMessage", f.resultErrorMessage, e) &&
              Resolve(library, "PQresultErrorField", f.resultErrorField, e) &&
              Resolve(library, "PQclear", f.clear, e) && Resolve(library, "PQntuples", f.ntuples, e) &&
              Resolve(library, "PQnfields", f.nfields, e) && Resolve(library, "PQgetisnull", f.getisnull, e) &&
              Resolve(library, "PQgetvalue", f.getvalue, e) && Resolve(library, "PQgetlength", f.getlength, e);
  // The library stays loaded for the rest of the process: connections and
  // results may outlive any one caller.
  return loaded;
}

}  // namespace

const LibPq* LoadLibPq(std::string& error) {
  static const Loaded loaded = Load();  // thread-safe once
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace kestrova
