#include "cli/GuiStart.h"

#include <QGuiApplication>

#include <clocale>
#include <cstdlib>

namespace kestrova {

GuiStart::GuiStart() {
  if (QGuiApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
  argv_[0] = name_.data();
  app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  std::setlocale(LC_NUMERIC, numeric.c_str());
}

GuiStart::~GuiStart() = default;

}  // namespace kestrova
