#include "app/dialogs/DownloadStatusQtDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/DialogText.h"

namespace kestrova {
namespace {

// The receive checks for an abort many times a second; the window needs
// its events far less often than that.
constexpr qint64 kEventsEveryMs = 15;
constexpr int kProgressSteps = 1000;

}  // namespace

DownloadStatusQtDialog::DownloadStatusQtDialog(CDlgDownloadStatus& model, QWidget* parent)
    : QDialog(parent, kNoCloseBoxFlags),
      model_(model),
      status_(new QLabel(this)),
      wait_(new QLabel(this)),
      reason_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      button_(new QPushButton(this)) {
  status_->setObjectName(QStringLiteral("statusText"));
  status_->setAlignment(Qt::AlignCenter);
  status_->setWordWrap(true);
  wait_->setObjectName(QStringLiteral("waitText"));
  wait_->setAlignment(Qt::AlignCenter);
  reason_->setObjectName(QStringLiteral("reasonText"));
  reason_->setAlignment(Qt::AlignCenter);
  reason_->setWordWrap(true);
  reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_->setObjectName(QStringLiteral("receiveProgress"));
  progress_->setRange(0, kProgressSteps);
  progress_->setVisible(false);
  button_->setObjectName(QStringLiteral("statusButton"));
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, &DownloadStatusQtDialog::OnButton);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(button_);
  buttonRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(wait_);
  layout->addWidget(reason_);
  layout->addWidget(progress_);
  layout->addLayout(buttonRow);
  setMinimumWidth(360);

  timer_.setSingleShot(true);
  timer_.setInterval(CDlgDownloadStatus::kTickMs);
  connect(&timer_, &QTimer::timeout, this, &DownloadStatusQtDialog::Tick);

  model_.SetReceiveObserver(this);
  model_.OnInitDialog();
  ShowModel();
  if (model_.TimerRunning()) timer_.start();
}

DownloadStatusQtDialog::~DownloadStatusQtDialog() {
  model_.SetReceiveObserver(nullptr);
}

void DownloadStatusQtDialog::Tick() {
  if (model_.Closed()) return;
  ticking_ = true;
  sinceEvents_.start();
  model_.Tick();
  ticking_ = false;
  progress_->setVisible(false);
  if (cancelRequested_) {
    // Cancel was pressed during the receive, which has now ended.
    Close(false);
    return;
  }
  ShowModel();
  if (model_.TimerRunning()) timer_.start();
}

void DownloadStatusQtDialog::OnReceiveProgress(const TransferStatus& status) {
  if (status.fileSize > 0) {
    const long position = status.position < 0                 ? 0
                          : status.position > status.fileSize ? status.fileSize
                                                              : status.position;
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(
        static_cast<int>(static_cast<double>(position) / static_cast<double>(status.fileSize) * kProgressSteps));
    progress_->setFormat(FromCp1252(status.fileName) + QStringLiteral("  %p%"));
  } else {
    // Nothing offered yet: a busy bar.
    progress_->setRange(0, 0);
  }
  progress_->setVisible(true);
  status_->setText(FromCp1252(model_.StatusText()));
  // The model hides its button during the receive, which it cannot stop;
  // here the receive can be cancelled, so Cancel stays offered.
  button_->setText(QStringLiteral("Cancel"));
  button_->setVisible(true);
  button_->setEnabled(!cancelRequested_);
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs) return;
  sinceEvents_.start();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DownloadStatusQtDialog::reject() {
  OnButton();
}

void DownloadStatusQtDialog::OnButton() {
  if (model_.Closed()) return;
  if (ticking_) {
    // Inside the receive: it aborts at its next check, and the dialog
    // closes once it has returned.
    cancelRequested_ = true;
    button_->setEnabled(false);
    return;
  }
  Close(model_.ButtonLabel() == "OK");
}

void DownloadStatusQtDialog::Close(bool keep) {
  timer_.stop();
  if (keep) {
    model_.OnOK();
  } else {
    model_.OnCancel();
  }
  done(keep ? QDialog::Accepted : QDialog::Rejected);
}

void DownloadStatusQtDialog::ShowModel() {
  setWindowTitle(FromCp1252(model_.Title()));
  status_->setText(FromCp1252(model_.StatusText()));
  wait_->setText(FromCp1252(model_.WaitText()));
  wait_->setVisible(model_.WaitTextVisible());
  // The system's reason (say, who may use the device) under the error.
  const bool failed = model_.Step() == CDlgDownloadStatus::kStepError && !model_.Reason().empty();
  reason_->setText(failed ? QString::fromStdString(model_.Reason()) : QString());
  reason_->setVisible(failed);
  button_->setText(FromCp1252(model_.ButtonLabel()));
  button_->setVisible(model_.ButtonVisible());
  button_->setEnabled(true);
  // When the dialog waits for the user, Enter closes it.
  button_->setDefault(!model_.TimerRunning());
}

}  // namespace kestrova
