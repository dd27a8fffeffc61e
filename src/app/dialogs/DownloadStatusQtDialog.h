#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "download/CDlgDownloadStatus.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrova {

// The "Download Status" dialog over CDlgDownloadStatus: the status text,
// the wait text, the one button whose label follows the model, and the
// 50 ms timer that drives the steps. There is no close box; Escape is the
// button's Cancel.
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

  void OnReceiveProgress(const TransferStatus& status) override;
  bool CancelRequested() override { return cancelRequested_; }

  // Escape: the button's Cancel.
  void reject() override;

 private:
  void OnButton();
  void Close(bool keep);
  void ShowModel();

  CDlgDownloadStatus& model_;
  QTimer timer_;
  QElapsedTimer sinceEvents_;
  bool ticking_ = false;
  bool cancelRequested_ = false;
  QLabel* status_;
  QLabel* wait_;
  QLabel* reason_;
  QProgressBar* progress_;
  QPushButton* button_;
};

}  // namespace kestrova
