#pragma once

#include <cstdio>

#include "platform/Prompts.h"

namespace kestrova {

// Prompts for a headless run: every message becomes one line
// "CAPTION: TEXT" in UTF-8 (line feeds in the text become " / ");
// questions are answered Yes, single-button messages OK.
class StreamPrompts final : public Prompts {
 public:
  explicit StreamPrompts(std::FILE* out) : out_(out) {}
  PromptAnswer Show(const Prompt& prompt) override;
  // The same line as a message without a caption of its own.
  void Note(const std::string& text) override;

  // The line that Show writes, without its line feed.
  static std::string FormatLine(const Prompt& prompt);

 private:
  void Write(const Prompt& prompt);

  std::FILE* out_;
};

}  // namespace kestrova
