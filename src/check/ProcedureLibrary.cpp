#include "check/ProcedureLibrary.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kestrova {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> JsonFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 5 && name.ends_with(".json") && name[0] != '.') names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

ProcedureLibrary ProcedureLibrary::Load(const std::vector<std::string>& folders) {
  ProcedureLibrary library;
  std::map<std::string, Procedure> byName;
  for (const auto& folder : folders) {
    for (const auto& name : JsonFiles(folder)) {
      const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
      std::string error;
      auto procedure = LoadProcedureFile(path, error);
      if (!procedure) {
        library.m_problems.push_back(error);
        continue;
      }
      byName[procedure->name] = std::move(*procedure);
    }
  }
  for (auto& [name, procedure] : byName) library.m_procedures.push_back(std::move(procedure));
  return library;
}

std::vector<std::string> ProcedureLibrary::DefaultFolders(const std::string& programFolder) {
  std::vector<std::string> folders;
  const std::string installed = programFolder + "/../share/kestrova/procedures";
  if (!programFolder.empty() && IsFolder(installed)) {
    folders.push_back(installed);
  } else {
#ifdef KESTROVA_SOURCE_PROCEDURES
    // Run from a build tree: the procedures are read where they are written.
    folders.push_back(KESTROVA_SOURCE_PROCEDURES);
#endif
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config != nullptr && config[0] == '/') {
    folders.push_back(std::string(config) + "/kestrova/procedures");
  } else if (home != nullptr && home[0] != '\0') {
    folders.push_back(std::string(home) + "/.config/kestrova/procedures");
  }
  return folders;
}

std::string ProcedureLibrary::ProgramFolder() {
  // The link's length is not known in advance; grow until it fits.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

ProcedureLibrary ProcedureLibrary::ForThisProgram() {
  return Load(DefaultFolders(ProgramFolder()));
}

const Procedure* ProcedureLibrary::Find(const std::string& name) const {
  for (const auto& procedure : m_procedures) {
    if (procedure.name == name) return &procedure;
  }
  return nullptr;
}

}  // namespace kestrova
