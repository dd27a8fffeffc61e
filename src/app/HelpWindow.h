#pragma once

#include <QDialog>
#include <QTextBrowser>

namespace kestrova {

// The program's help: a page shipped inside the program, shown in a
// window of its own that stays open beside the main window.
class HelpWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  static constexpr const char* kHelpPage = "qrc:/help/index.html";
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace kestrova
