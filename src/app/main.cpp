#include <QApplication>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CKestrovaApp.h"
#include "app/CMainFrame.h"
#include "app/SingleInstance.h"
#include "app/StartupHelp.h"
#include "platform/qt/QtProfile.h"
#include "platform/qt/QtPrompts.h"

int main(int argc, char** argv) {
  if (const auto text = kestrova::StartupHelpText(std::vector<std::string>(argv + 1, argv + argc))) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tovrane"));
  QApplication::setApplicationName(QStringLiteral("Tovrane Kestrova"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tovrane Kestrova"));
  QApplication::setDesktopFileName(QStringLiteral("kestrova"));
  // Report texts are printf-formatted with a decimal point, whatever the
  // user's locale says (Qt sets the locale from the environment).
  std::setlocale(LC_NUMERIC, "C");

  // A report opened while the program runs already is shown by that one.
  using kestrova::CKestrovaApp;
  const QStringList arguments = QApplication::arguments().mid(1);
  const CKestrovaApp::StartupCommand command = CKestrovaApp::ParseStartup(arguments);
  const bool open = command.kind == CKestrovaApp::StartupCommand::Kind::kOpen;
  const QString socket = kestrova::SingleInstance::SocketPath();
  if (open && !command.report.isEmpty() && kestrova::SingleInstance::HandOff(socket, command.report.toStdString())) {
    return 0;
  }

  kestrova::QtProfile profile;
  kestrova::QtPrompts prompts;
  CKestrovaApp app(profile, prompts);
  // Printing from the shell shows no window: its messages have no owner.
  if (!open) return app.PrintFromCommandLine(command);
  prompts.SetParent(app.Frame());
  if (!app.InitInstance(arguments)) return 1;
  const kestrova::SingleInstance instance(socket, [&app](const std::string& path) {
    app.OpenDocumentFile(path);
    app.Frame()->showNormal();
    app.Frame()->raise();
    app.Frame()->activateWindow();
  });
  return QApplication::exec();
}
