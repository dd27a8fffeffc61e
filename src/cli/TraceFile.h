#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "comlink/SerialLink.h"
#include "comlink/TracingLink.h"
#include "platform/Prompts.h"

namespace kestrova {

// --trace FILE: every byte of the session both ways, as trace lines
// (comlink/TracingLink.h), for looking at a failed download or keeping it
// as a regression case.
class TraceFile {
 public:
  // Opens `path` when given; false (after saying why) when it cannot be
  // written.
  bool Open(const std::optional<std::string>& path, Prompts& prompts);
  ~TraceFile();

  bool Active() const { return file_ != nullptr; }
  // `port` itself when no trace is kept, else a tracing port over it.
  SerialLink& Over(SerialLink& port);
  std::unique_ptr<SerialLink> Over(std::unique_ptr<SerialLink> port);

 private:
  TracingLink::Sink Sink();

  std::FILE* file_ = nullptr;
  std::unique_ptr<TracingLink> link_;
};

}  // namespace kestrova
