#include "app/dialogs/ExtractQtDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "app/dialogs/DialogText.h"

namespace kestrova {
namespace {

constexpr int kTickMs = 50;

int ClampToInt(std::size_t value) {
  return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

}  // namespace

ExtractQtDialog::ExtractQtDialog(ExtractSession& session, QWidget* parent)
    : QDialog(parent, kNoCloseBoxFlags),
      session_(session),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("Extract Joint Report"));
  status_->setObjectName(QStringLiteral("statusText"));
  status_->setAlignment(Qt::AlignCenter);
  status_->setWordWrap(true);
  progress_->setObjectName(QStringLiteral("recordProgress"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  setMinimumWidth(480);

  timer_.setSingleShot(true);
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &ExtractQtDialog::Tick);
  ShowSession();
  timer_.start();
}

void ExtractQtDialog::Tick() {
  if (session_.Ended()) return;
  // The step may ask for the folder name or show a message: both are
  // modal and run while the timer is stopped.
  const bool more = session_.Tick();
  ShowSession();
  if (more) {
    timer_.start();
  } else {
    accept();
  }
}

void ExtractQtDialog::closeEvent(QCloseEvent* event) {
  if (session_.Ended()) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void ExtractQtDialog::ShowSession() {
  // The status text is a path, and paths are UTF-8.
  status_->setText(QString::fromStdString(session_.StatusText()));
  const std::size_t count = session_.RecordCount();
  if (count == 0) {
    // Nothing known yet, or nothing to write: full once it has ended.
    progress_->setRange(0, 1);
    progress_->setValue(session_.Ended() ? 1 : 0);
  } else {
    progress_->setRange(0, ClampToInt(count));
    progress_->setValue(ClampToInt(std::min(session_.RecordsDone(), count)));
  }
}

void RunExtractDialog(QWidget* parent, ExtractSession& session) {
  if (session.Ended()) return;
  ExtractQtDialog dialog(session, parent);
  dialog.exec();
}

}  // namespace kestrova
