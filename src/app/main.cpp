#include <QApplication>

#include <clocale>

#include "app/CKestrovaApp.h"
#include "app/CMainFrame.h"
#include "platform/qt/QtProfile.h"
#include "platform/qt/QtPrompts.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tovrane"));
  QApplication::setApplicationName(QStringLiteral("Tovrane Kestrova"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tovrane Kestrova"));
  QApplication::setDesktopFileName(QStringLiteral("kestrova"));
  // Report texts are printf-formatted with a decimal point, whatever the
  // user's locale says (Qt sets the locale from the environment).
  std::setlocale(LC_NUMERIC, "C");

  kestrova::QtProfile profile;
  kestrova::QtPrompts prompts;
  kestrova::CKestrovaApp app(profile, prompts);
  prompts.SetParent(app.Frame());
  if (!app.InitInstance(QApplication::arguments().mid(1))) return 1;
  return QApplication::exec();
}
