#pragma once

#include <QDialog>
#include <QTimer>

#include "extract/ExtractSession.h"

class QLabel;
class QProgressBar;

namespace kestrova {

// The "Extract Joint Report" dialog over ExtractSession: the path of the
// report written last and the records done, one step per 50 ms tick so
// that the window keeps painting. It closes itself when the session ends;
// the user cannot interrupt it.
class ExtractQtDialog final : public QDialog {
  Q_OBJECT

 public:
  // session: not yet started; it must outlive the dialog.
  explicit ExtractQtDialog(ExtractSession& session, QWidget* parent = nullptr);

  // One timer tick (the timer's slot).
  void Tick();

  // Escape does nothing: a half-done extraction is never left behind.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowSession();

  ExtractSession& session_;
  QTimer timer_;
  QLabel* status_;
  QProgressBar* progress_;
};

// Runs the dialog until the session has ended.
void RunExtractDialog(QWidget* parent, ExtractSession& session);

}  // namespace kestrova
