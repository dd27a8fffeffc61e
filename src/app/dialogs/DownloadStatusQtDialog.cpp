#include "app/dialogs/DownloadStatusQtDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/DialogText.h"

namespace kestrova {
namespace {

// The receive checks for an abort many times a second; the window needs
// its events far less often than that.
constexpr qint64 kEventsEveryMs = 15;
constexpr int kProgressSteps = 1000;
// A wake further off than this is taken again then: the tick comes first.
constexpr std::uint64_t kMaxWakeMs = 1000;

}  // namespace

DownloadStatusQtDialog::DownloadStatusQtDialog(CDlgDownloadStatus& model, QWidget* parent)
    : QDialog(parent, kNoCloseBoxFlags),
      model_(model),
      status_(new QLabel(this)),
      wait_(new QLabel(this)),
      reason_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      blocks_(new QProgressBar(this)),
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
  blocks_->setObjectName(QStringLiteral("blockProgress"));
  blocks_->setRange(0, kProgressSteps);
  blocks_->setVisible(false);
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
  layout->addWidget(blocks_);
  layout->addLayout(buttonRow);
  setMinimumWidth(360);

  timer_.setSingleShot(true);
  timer_.setInterval(CDlgDownloadStatus::kTickMs);
  connect(&timer_, &QTimer::timeout, this, &DownloadStatusQtDialog::Tick);
  // The model's wakes are a few milliseconds apart at the most: they are
  // kept to the millisecond.
  wakeTimer_.setSingleShot(true);
  wakeTimer_.setTimerType(Qt::PreciseTimer);
  connect(&wakeTimer_, &QTimer::timeout, this, &DownloadStatusQtDialog::OnWake);

  model_.SetReceiveObserver(this);
  model_.OnInitDialog();
  ShowModel();
  if (model_.TimerRunning()) timer_.start();
}

DownloadStatusQtDialog::~DownloadStatusQtDialog() {
  StopWakes();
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
  watchPort_ = true;
  PlanWakes();
  if (model_.TimerRunning()) timer_.start();
}

void DownloadStatusQtDialog::OnPortReady() {
  if (model_.Closed()) return;
  const std::uint64_t before = model_.BytesReceived();
  model_.OnInput();
  if (model_.BytesReceived() == before) watchPort_ = false;
  ShowModel();
  PlanWakes();
}

void DownloadStatusQtDialog::OnWake() {
  if (model_.Closed()) return;
  model_.OnInput();
  ShowModel();
  PlanWakes();
}

void DownloadStatusQtDialog::PlanWakes() {
  const int fd = model_.InputDescriptor();
  if (fd < 0 || model_.Closed()) {
    StopWakes();
    return;
  }
  if (portNotifier_ == nullptr || portNotifier_->socket() != fd) {
    portNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(portNotifier_.get(), &QSocketNotifier::activated, this, &DownloadStatusQtDialog::OnPortReady);
  }
  portNotifier_->setEnabled(watchPort_ && model_.WatchInput());
  if (const auto wake = model_.WakeAtMs()) {
    const std::uint64_t now = model_.Clock().NowMs();
    wakeTimer_.start(static_cast<int>(std::min<std::uint64_t>(*wake > now ? *wake - now : 0, kMaxWakeMs)));
  } else {
    wakeTimer_.stop();
  }
}

void DownloadStatusQtDialog::StopWakes() {
  wakeTimer_.stop();
  // Before the model closes the port: a notifier must not outlive its
  // descriptor.
  portNotifier_.reset();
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
  StopWakes();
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
  // What happened and what to do, under the status text.
  reason_->setText(QString::fromStdString(model_.Reason()));
  reason_->setVisible(!model_.Reason().empty());
  // The request protocol's blocks, once the header has said how many.
  const double fraction = model_.ProgressFraction();
  const bool blocks = fraction >= 0 && model_.Step() >= CDlgDownloadStatus::kStepHeaderRequest &&
                      model_.Step() <= CDlgDownloadStatus::kStepQuarnDone;
  if (blocks) {
    blocks_->setValue(static_cast<int>(fraction * kProgressSteps));
    blocks_->setFormat(QString::fromStdString(model_.ProgressText()).replace(QLatin1Char('%'), QStringLiteral("%%")));
  }
  blocks_->setVisible(blocks);
  button_->setText(FromCp1252(model_.ButtonLabel()));
  button_->setVisible(model_.ButtonVisible());
  button_->setEnabled(true);
  // When the dialog waits for the user, Enter closes it.
  button_->setDefault(!model_.TimerRunning());
}

}  // namespace kestrova
