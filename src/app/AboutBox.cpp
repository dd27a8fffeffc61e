#include "app/AboutBox.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "KestrovaVersion.h"
#include "app/Icons.h"
#include "platform/TextEncoding.h"
#include "view/IdentificationTexts.h"

namespace kestrova {

inline constexpr const char* kAboutBottomLine = "Joint reports for butt-fusion equipment";

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Tovrane Kestrova"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);

  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);

  const IdentificationTexts texts("\n", VersionText());
  text_ = new QLabel(QString::fromStdString(Cp1252ToUtf8(texts.Full())), this);
  text_->setObjectName(QStringLiteral("aboutText"));
  text_->setAlignment(Qt::AlignCenter);
  text_->setTextFormat(Qt::PlainText);
  layout->addWidget(text_);

  auto* bottom = new QLabel(QString::fromLatin1(kAboutBottomLine), this);
  bottom->setAlignment(Qt::AlignCenter);
  layout->addWidget(bottom);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace kestrova
