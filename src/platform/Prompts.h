#pragma once

#include <string>

namespace kestrova {

// The application title: the caption of every message that has none of its
// own, the main window's title and the settings key.
inline constexpr const char* kApplicationTitle = "Tovrane Kestrova";

enum class PromptIcon { None, Stop, Warning, Information, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// One message box: texts are Windows-1252 bytes, as everywhere in the core;
// an implementation converts them for its display. An empty caption means
// the application title.
struct Prompt {
  std::string text;
  std::string caption;
  PromptIcon icon = PromptIcon::None;
  PromptButtons buttons = PromptButtons::Ok;
};

// What the core needs of message boxes: the desktop program shows a
// QMessageBox, the command line writes a line to stderr, tests record.
class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual PromptAnswer Show(const Prompt& prompt) = 0;

  PromptAnswer Message(std::string text, std::string caption = {}, PromptIcon icon = PromptIcon::None) {
    return Show(Prompt{std::move(text), std::move(caption), icon, PromptButtons::Ok});
  }

  // A remark on something the program did of its own accord where the
  // desktop shows no message box (a fallback taken quietly). A headless
  // run has no window to see it in, so the command line writes it like a
  // message; by default it goes nowhere.
  virtual void Note(const std::string& text) { (void)text; }
};

// A sink for callers that have nobody to tell (fuzz targets, benchmarks).
class SilentPrompts final : public Prompts {
 public:
  PromptAnswer Show(const Prompt& prompt) override {
    return prompt.buttons == PromptButtons::YesNo || prompt.buttons == PromptButtons::YesNoCancel ? PromptAnswer::Yes
                                                                                                  : PromptAnswer::Ok;
  }
};

}  // namespace kestrova
