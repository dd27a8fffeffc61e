// Screenshots of the desktop program's printing windows for looking at by
// eye: the print dialog, print preview and the analyzer, each over the
// main window, taken from a real X server (scripts/screenshots.sh runs
// this under Xvfb). The printer is a CUPS scheduler of this program's own.
// Then the Serial Devices dialog, over a made-up tree of two USB adapters
// and a built-in port.
//   shoot_dialogs OUT_DIR LOGGER.wdx
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "app/CKestrovaApp.h"
#include "app/CMainFrame.h"
#include "app/dialogs/AnalyzerQtDialog.h"
#include "platform/qt/QtProfile.h"
#include "platform/qt/QtPrompts.h"
#include "support/FakeDeviceTree.h"
#include "support/PrivateCups.h"
#include "support/TempDir.h"

namespace {

// Once the modal window of the command is up and painted: `act`, the
// picture, then the window closed.
void ShootWhenShown(const QString& path, std::function<void(QWidget*)> act = {}) {
  QTimer::singleShot(1500, [path, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      std::fprintf(stderr, "no window to take for %s\n", path.toStdString().c_str());
      return;
    }
    if (act) act(modal);
    QTimer::singleShot(700, [path, modal] {
      QGuiApplication::primaryScreen()->grabWindow(0).save(path);
      std::printf("%s\n", path.toStdString().c_str());
      modal->close();
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shoot_dialogs OUT_DIR LOGGER.wdx\n");
    return 2;
  }
  const kestrova::test::PrivateCups& cups = kestrova::test::PrivateCups::ForThisProcess();
  if (!cups.Ready()) {
    std::fprintf(stderr, "%s\n", cups.Error().c_str());
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tovrane"));
  QApplication::setApplicationName(QStringLiteral("Tovrane Kestrova"));
  const QString out = QString::fromLocal8Bit(argv[1]);
  kestrova::QtProfile profile;
  kestrova::QtPrompts prompts;
  const kestrova::test::TempDir devices;
  const kestrova::test::FakeDeviceTree tree(devices.path());
  tree.Adapter(0, "FTDI", "FT232R USB UART", "A50285BI");
  tree.Adapter(1, "Prolific Technology Inc.", "USB-Serial Controller", "P1");
  tree.Node("ttyS0");
  kestrova::CKestrovaApp app(profile, prompts, tree.Roots());
  prompts.SetParent(app.Frame());
  if (!app.InitInstance({QString::fromLocal8Bit(argv[2])})) return 1;
  kestrova::CMainFrame& frame = *app.Frame();
  frame.resize(1100, 1050);
  QApplication::processEvents();

  ShootWhenShown(out + "/print-dialog.png");
  frame.OnFilePrint();
  ShootWhenShown(out + "/print-preview.png", [](QWidget* modal) { modal->resize(1000, 1000); });
  frame.OnFilePrintPreview();
  ShootWhenShown(out + "/analyzer.png", [](QWidget* modal) {
    auto* dialog = qobject_cast<kestrova::AnalyzerQtDialog*>(modal);
    if (dialog == nullptr) return;
    // Points a little way into the curve, as a user reading it would set them.
    dialog->FirstSlider()->setValue(dialog->FirstSlider()->maximum() / 5);
    dialog->SecondSlider()->setValue(dialog->SecondSlider()->maximum() / 2);
    dialog->move(60, 40);
  });
  frame.OnAnalyze();
  ShootWhenShown(out + "/serial-devices.png", [](QWidget* modal) { modal->move(60, 40); });
  frame.OnSerialDevices();
  return 0;
}
