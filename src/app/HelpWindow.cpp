#include "app/HelpWindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

// The program's resources are in a static library, whose registration the
// linker would drop unless something refers to it.
static void InitProgramResources() {
  Q_INIT_RESOURCE(kestrova);
}

namespace kestrova {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  InitProgramResources();
  setWindowTitle(QStringLiteral("Tovrane Kestrova Help"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(false);
  browser_->setSource(HelpPageFor(QCoreApplication::applicationDirPath()));
  layout->addWidget(browser_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  resize(640, 560);
}

QUrl HelpWindow::HelpPageFor(const QString& programFolder) {
  const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/kestrova/help/index.html"));
  if (QFileInfo(installed).isFile()) return QUrl::fromLocalFile(installed);
  return QUrl(QString::fromLatin1(kHelpPage));
}

}  // namespace kestrova
