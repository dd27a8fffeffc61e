#include "platform/StreamPrompts.h"

#include "platform/TextEncoding.h"

namespace kestrova {

std::string StreamPrompts::FormatLine(const Prompt& prompt) {
  std::string line = Cp1252ToUtf8(prompt.caption.empty() ? kApplicationTitle : prompt.caption);
  line += ": ";
  const std::string text = Cp1252ToUtf8(prompt.text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
    if (c == '\n' || c == '\r') {
      line += " / ";
    } else {
      line += c;
    }
  }
  return line;
}

void StreamPrompts::Note(const std::string& text) {
  Write(Prompt{text, {}, PromptIcon::None, PromptButtons::Ok});
}

void StreamPrompts::Write(const Prompt& prompt) {
  const std::string line = FormatLine(prompt) + "\n";
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

PromptAnswer StreamPrompts::Show(const Prompt& prompt) {
  Write(prompt);
  switch (prompt.buttons) {
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
      return PromptAnswer::Yes;
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
      break;
  }
  return PromptAnswer::Ok;
}

}  // namespace kestrova
