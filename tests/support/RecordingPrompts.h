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
  void Note(const std::string& text) override { noted.push_back(text); }

  std::vector<Prompt> shown;
  std::vector<std::string> noted;  // remarks, which the desktop does not show
  PromptAnswer answer = PromptAnswer::Yes;

  // The texts shown, in order.
  std::vector<std::string> Texts() const;
  std::size_t CountText(const std::string& text) const;
};

}  // namespace kestrova::test
