#pragma once

#include <string>
#include <vector>

#include "platform/Prompts.h"

namespace kestrova::test {

// Records every message instead of showing it; answers `answer` to
// questions and OK otherwise.
class RecordingPrompts final : public Prompts {
 public:
  PromptAnswer Show(const Prompt& prompt) override;

  std::vector<Prompt> shown;
  PromptAnswer answer = PromptAnswer::Yes;

  // The texts shown, in order.
  std::vector<std::string> Texts() const;
  std::size_t CountText(const std::string& text) const;
};

}  // namespace kestrova::test
