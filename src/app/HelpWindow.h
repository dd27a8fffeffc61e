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
  // The page an installed program shows: the help installed beside it
  // (PREFIX/share/kestrova/help/ for PREFIX/bin/), else the copy compiled
  // in, which is what a program run from the build tree shows.
  static QUrl HelpPageFor(const QString& programFolder);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace kestrova
