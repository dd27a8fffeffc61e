#include "app/dialogs/AnalyzerQtDialog.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/dialogs/DialogText.h"

namespace kestrova {

AnalyzerQtDialog::AnalyzerQtDialog(CDlgAnalyzer& model, std::function<void()> print, std::function<void()> exportPdf,
                                   QWidget* parent)
    : QDialog(parent),
      model_(model),
      exportPdf_(std::move(exportPdf)),
      firstLabel_(new QLabel(this)),
      secondLabel_(new QLabel(this)),
      first_(new QSlider(Qt::Horizontal, this)),
      second_(new QSlider(Qt::Horizontal, this)),
      print_(new QPushButton(QStringLiteral("Print"), this)) {
  setWindowTitle(FromCp1252(kAnalyzerCaption));
  firstLabel_->setObjectName(QStringLiteral("firstPointLabel"));
  secondLabel_->setObjectName(QStringLiteral("secondPointLabel"));
  first_->setObjectName(QStringLiteral("firstPoint"));
  second_->setObjectName(QStringLiteral("secondPoint"));
  print_->setObjectName(QStringLiteral("printButton"));
  // Enter closes the dialog; only a click or Space prints.
  print_->setAutoDefault(false);

  auto* hint = new QLabel(FromCp1252(kAnalyzerHint), this);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  auto* layout = new QGridLayout(this);
  layout->addWidget(firstLabel_, 0, 0, Qt::AlignHCenter);
  layout->addWidget(secondLabel_, 0, 2, Qt::AlignHCenter);
  layout->addWidget(first_, 1, 0);
  layout->addWidget(second_, 1, 2);
  layout->setColumnMinimumWidth(1, 48);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(2, 1);
  layout->addWidget(hint, 2, 0, 1, 3);
  layout->addWidget(print_, 3, 0, 1, 3, Qt::AlignHCenter);
  setMinimumWidth(640);

  // Both over the whole curve, the first at its start and the second at
  // its end, without a move being reported.
  const int n = model_.SampleCount();
  for (QSlider* slider : {first_, second_}) {
    const QSignalBlocker quiet(slider);
    slider->setRange(1, n);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setSingleStep(1);
  }
  {
    const QSignalBlocker quiet(first_);
    first_->setValue(model_.First());
  }
  {
    const QSignalBlocker quiet(second_);
    second_->setValue(model_.Second());
  }
  firstLabel_->setText(QString::fromStdString(CDlgAnalyzer::Label(model_.First())));
  secondLabel_->setText(QString::fromStdString(CDlgAnalyzer::Label(model_.Second())));

  connect(first_, &QSlider::valueChanged, this, [this] { OnMoved(CDlgAnalyzer::Slider::kFirst); });
  connect(second_, &QSlider::valueChanged, this, [this] { OnMoved(CDlgAnalyzer::Slider::kSecond); });
  connect(print_, &QPushButton::clicked, this, [print = std::move(print)] {
    if (print) print();
  });
}

void AnalyzerQtDialog::OnMoved(CDlgAnalyzer::Slider moved) {
  const CDlgAnalyzer::Shown shown = model_.OnHScroll(moved, first_->value(), second_->value());
  const bool isFirst = moved == CDlgAnalyzer::Slider::kFirst;
  QSlider* slider = isFirst ? first_ : second_;
  const int position = isFirst ? shown.first : shown.second;
  if (slider->value() != position) {
    // Held where the rules put it; the move is not reported again.
    const QSignalBlocker quiet(slider);
    slider->setValue(position);
  }
  (isFirst ? firstLabel_ : secondLabel_)->setText(QString::fromStdString(shown.label));
}

void AnalyzerQtDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AnalyzerQtDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* exportPdf = menu.addAction(QStringLiteral("Export &PDF..."));
  exportPdf->setEnabled(static_cast<bool>(exportPdf_));
  if (menu.exec(event->globalPos()) == exportPdf) exportPdf_();
}

}  // namespace kestrova
