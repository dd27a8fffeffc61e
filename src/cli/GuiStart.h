#pragma once

#include <memory>
#include <string>

class QGuiApplication;

namespace kestrova {

// Qt's fonts and printers need an application object. The command line
// makes one only for the commands that draw, and without a display the
// offscreen platform serves, so that drawing works on a server or in a
// script. The page's numbers keep the decimal point the program set,
// whatever locale Qt takes from the environment.
class GuiStart {
 public:
  GuiStart();
  ~GuiStart();
  GuiStart(const GuiStart&) = delete;
  GuiStart& operator=(const GuiStart&) = delete;

 private:
  std::string name_ = "kestrova-cli";
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

}  // namespace kestrova
