#pragma once

#include <QDialog>

#include <functional>

#include "view/CDlgAnalyzer.h"

class QLabel;
class QPushButton;
class QSlider;

namespace kestrova {

// The analyzer dialog: a slider and a label for each of the two points,
// the hint, and Print. Each move goes through the model, which keeps the
// points in order and has the page drawn anew at once. Enter, Escape and
// the close box close it; the right mouse button offers Export PDF... of
// the analyzer page, since the page view behind the dialog cannot be
// reached while it is open.
class AnalyzerQtDialog final : public QDialog {
  Q_OBJECT

 public:
  // `print` runs the print command and `exportPdf` the PDF export, each
  // with the analyzer page showing and the dialog open.
  AnalyzerQtDialog(CDlgAnalyzer& model, std::function<void()> print, std::function<void()> exportPdf,
                   QWidget* parent = nullptr);

  QSlider* FirstSlider() const { return first_; }
  QSlider* SecondSlider() const { return second_; }
  QLabel* FirstLabel() const { return firstLabel_; }
  QLabel* SecondLabel() const { return secondLabel_; }
  QPushButton* PrintButton() const { return print_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnMoved(CDlgAnalyzer::Slider moved);

  CDlgAnalyzer& model_;
  std::function<void()> exportPdf_;
  QLabel* firstLabel_;
  QLabel* secondLabel_;
  QSlider* first_;
  QSlider* second_;
  QPushButton* print_;
};

}  // namespace kestrova
