#include "cli/TraceFile.h"

#include <cerrno>
#include <cstring>

#include "platform/TextEncoding.h"

namespace kestrova {

bool TraceFile::Open(const std::optional<std::string>& path, Prompts& prompts) {
  if (!path) return true;
  file_ = std::fopen(path->c_str(), "w");
  if (file_ == nullptr) {
    prompts.Message("Could not write the trace " + Utf8ToCp1252(*path) + ": " + std::strerror(errno), {},
                    PromptIcon::Stop);
    return false;
  }
  return true;
}

TraceFile::~TraceFile() {
  link_.reset();
  if (file_ != nullptr) std::fclose(file_);
}

TracingLink::Sink TraceFile::Sink() {
  return [file = file_](const std::string& line) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
  };
}

SerialLink& TraceFile::Over(SerialLink& port) {
  if (file_ == nullptr) return port;
  link_ = std::make_unique<TracingLink>(port, Sink());
  return *link_;
}

std::unique_ptr<SerialLink> TraceFile::Over(std::unique_ptr<SerialLink> port) {
  if (file_ == nullptr) return port;
  return std::make_unique<TracingLink>(std::move(port), Sink());
}

}  // namespace kestrova
