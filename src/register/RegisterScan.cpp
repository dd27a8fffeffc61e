#include "register/RegisterScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/TextEncoding.h"
#include "register/JointValues.h"
#include "register/RegisterCheck.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

std::int64_t MtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string Utf8(const std::optional<std::string>& text) {
  return text ? Cp1252ToUtf8(*text) : std::string();
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool IsReportFileName(const std::string& name) {
  if (name.size() < 4) return false;
  return AsciiLowercase(std::string_view(name).substr(name.size() - 4)) == ".wdx";
}

std::string FolderOfPath(const std::string& path) {
  return std::filesystem::path(path).parent_path().filename().string();
}

bool IsValidUtf8(const std::string& text) {
  return ValidUtf8(text) == text;
}

std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = bytes[i];
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (c < 0x80) {
      length = 1;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      lowest = 0x10000;
    }
    bool valid = length != 0 && i + length <= size;
    std::uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (bytes[i + k] & 0xC0) == 0x80;
      code = (code << 6) | (bytes[i + k] & 0x3Fu);
    }
    valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

int CanonicalFolder(const std::string& folder, std::string& canonical, std::string& error) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
  if (!resolved) {
    const int e = errno;
    error = "The report folder " + folder + " cannot be opened: " + std::strerror(e);
    return -e;
  }
  struct stat st {};
  if (::stat(resolved.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "The report folder " + folder + " is not a folder";
    return -ENOTDIR;
  }
  canonical = resolved.get();
  return 0;
}

int WalkReportFiles(const std::string& canonicalFolder, std::vector<FoundFile>& out, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Not following symbolic links to folders is the iterator's default.
  fs::recursive_directory_iterator it(canonicalFolder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    error = "The report folder " + canonicalFolder + " cannot be listed: " + ec.message();
    return -ec.value();
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      // A folder that vanished or cannot be read while it is walked: go on
      // with the rest rather than lose the whole scan.
      ec.clear();
      continue;
    }
    const std::string name = it->path().filename().string();
    if (!IsReportFileName(name)) continue;
    const std::string path = it->path().string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(FoundFile{path, FolderOfPath(path), static_cast<std::int64_t>(st.st_size), MtimeNs(st)});
  }
  std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
  return 0;
}

ReadFile ReadReportFile(const FoundFile& file, int currentYear, const RegisterChecker* checker) {
  ReadFile result;
  result.file = file;
  if (!IsValidUtf8(file.path)) {
    result.file.path = ValidUtf8(file.path);
    result.reason = "The file's name is not UTF-8";
    return result;
  }
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const FdCloser closer{fd};
  const auto failed = [&](int e) {
    result.reason = std::strerror(e);
    result.readFailed = true;
    return result;
  };
  if (fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) {
    result.reason = "Not a regular file";
    return result;
  }
  result.file.size = static_cast<std::int64_t>(st.st_size);
  result.file.mtimeNs = MtimeNs(st);
  if (result.file.size > kLargestReportFile) {
    result.reason = "The file is larger than 64 MiB, far too large for a report";
    return result;
  }
  // Read to the end, whatever the size said (the file may grow while it is
  // read), but never past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(result.file.size));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > static_cast<std::size_t>(kLargestReportFile)) {
        result.reason = "The file is larger than 64 MiB, far too large for a report";
        return result;
      }
      bytes.resize(bytes.size() + 4096);
    }
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  const std::optional<JointRecord> record = ReadJointRecord(bytes);
  if (!record) {
    result.reason = WhyNotAJointRecord(bytes);
    if (result.reason.empty()) result.reason = "Not a joint record";
    return result;
  }
  result.joint = EntryOf(*record, currentYear);
  if (checker != nullptr) {
    CheckOutcome outcome = checker->Check(*record, bytes, checker->ProcedureFor(result.joint->job, file.folder));
    result.joint->checkVerdict = std::move(outcome.verdict);
    result.joint->checkProcedure = std::move(outcome.procedure);
    result.joint->checkSentence = std::move(outcome.sentence);
  }
  return result;
}

JointEntry EntryOf(const JointRecord& record, int currentYear) {
  JointEntry e;
  e.sha256 = record.Sha256Hex();
  e.identifier = Cp1252ToUtf8(record.identifier);
  e.family = record.family;
  if (record.date) e.dateTime = record.date->Iso(currentYear).value_or("");
  e.jointNumber = record.jointNumber;
  e.job = Utf8(record.jobNumber);
  e.employee = Utf8(record.employee);
  e.passport = Utf8(record.passport);
  e.machineId = Utf8(record.machineId);
  // The equipment writes the sign ² as 0xFD; the first one is shown as ².
  if (record.machineModel)
    e.machineModel = Cp1252ToUtf8(ValueFormatter::ReplaceChar(*record.machineModel, '\xFD', '\xB2'));
  e.pipe = Cp1252ToUtf8(record.PipeSizeText());
  e.fusionSpec = Utf8(record.fusionSpec);
  e.status = Cp1252ToUtf8(record.StatusText());
  e.statusCode = record.status;
  e.simulation = record.IsSimulation();
  e.sampleCount = record.sampleCount;
  e.recordingSeconds = record.recordingSeconds;
  e.values = JointValuesOf(record);
  return e;
}

}  // namespace kestrova
