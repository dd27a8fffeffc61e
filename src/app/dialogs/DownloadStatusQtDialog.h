#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "download/CDlgDownloadStatus.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSocketNotifier;

namespace kestrova {

// The "Download Status" dialog over CDlgDownloadStatus: the status text,
// the wait text, the second line, the request protocol's block progress,
// the one button whose label follows the model, and the 50 ms timer that
// drives the steps. There is no close box; Escape is the button's Cancel.
//
// Besides its timer the dialog wakes the model when the port has bytes (a
// socket notifier on the port's descriptor, while the model watches for
// them) and at the time the model names (a second single-shot timer), so
// that a reply is taken, and the next request sent, as soon as its last
// byte is in.
//
// The data logger's receive runs inside one tick. Meanwhile the dialog is
// the receive's observer: it shows the file's progress, keeps the window
// painted and offers Cancel, which aborts the receive at its next check.
// The model is closed only after the receive has returned, never from
// inside it, since closing destroys the transfer that is running.
class DownloadStatusQtDialog final : public QDialog, public ReceiveObserver {
  Q_OBJECT

 public:
  // model: not yet opened; it must outlive the dialog.
  explicit DownloadStatusQtDialog(CDlgDownloadStatus& model, QWidget* parent = nullptr);
  ~DownloadStatusQtDialog() override;

  // One timer tick (the timer's slot).
  void Tick();
  // The port has bytes (the notifier's slot), or the model's wake time has
  // come (the wake timer's slot).
  void OnPortReady();
  void OnWake();

  void OnReceiveProgress(const TransferStatus& status) override;
  bool CancelRequested() override { return cancelRequested_; }

  // Escape: the button's Cancel.
  void reject() override;

 private:
  void OnButton();
  void Close(bool keep);
  void ShowModel();
  // The notifier and the wake timer, as the model wants them now.
  void PlanWakes();
  void StopWakes();

  CDlgDownloadStatus& model_;
  QTimer timer_;
  QTimer wakeTimer_;
  std::unique_ptr<QSocketNotifier> portNotifier_;
  // False after a notice of the port that brought no byte (a hung-up line
  // is always "readable"), until the next tick.
  bool watchPort_ = true;
  QElapsedTimer sinceEvents_;
  bool ticking_ = false;
  bool cancelRequested_ = false;
  QLabel* status_;
  QLabel* wait_;
  QLabel* reason_;
  QProgressBar* progress_;
  QProgressBar* blocks_;
  QPushButton* button_;
};

}  // namespace kestrova
