#pragma once

#include <QDialog>
#include <QLabel>

namespace kestrova {

// "About Tovrane Kestrova": the program icon, five centred lines (title,
// version, rights notice, maker, telephone), one line of our own and OK.
class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
  // The five lines, as shown.
  QString Text() const { return text_->text(); }

 private:
  QLabel* text_;
};

}  // namespace kestrova
