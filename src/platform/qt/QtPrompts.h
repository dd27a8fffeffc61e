#pragma once

#include <QWidget>

#include "platform/Prompts.h"

namespace kestrova {

// Message boxes of the desktop program: a QMessageBox owned by `parent`
// (the main window), with the prompt's text, caption (the application
// title when it has none), icon and buttons.
class QtPrompts final : public Prompts {
 public:
  explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  PromptAnswer Show(const Prompt& prompt) override;

 private:
  QWidget* parent_;
};

}  // namespace kestrova
