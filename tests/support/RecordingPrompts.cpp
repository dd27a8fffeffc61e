#include "support/RecordingPrompts.h"

#include <algorithm>

namespace kestrova::test {

PromptAnswer RecordingPrompts::Show(const Prompt& prompt) {
  shown.push_back(prompt);
  if (prompt.buttons == PromptButtons::YesNo || prompt.buttons == PromptButtons::YesNoCancel) return answer;
  return PromptAnswer::Ok;
}

std::vector<std::string> RecordingPrompts::Texts() const {
  std::vector<std::string> texts;
  for (const Prompt& p : shown) texts.push_back(p.text);
  return texts;
}

std::size_t RecordingPrompts::CountText(const std::string& text) const {
  return static_cast<std::size_t>(
      std::count_if(shown.begin(), shown.end(), [&](const Prompt& p) { return p.text == text; }));
}

}  // namespace kestrova::test
