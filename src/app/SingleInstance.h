#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace kestrova {

// One program per user and settings for reports opened from the desktop: a
// report named when the program is already running is handed to the
// running one, which shows it, as double-clicking a report file is expected
// to do. The rendezvous is a local socket in the user's runtime folder,
// open to the user alone. Its name carries a hash of the settings file's
// full path: a program started with settings of its own (another
// XDG_CONFIG_HOME, as the demo does) is no second instance of one that
// runs with the user's, whose report folder and units it does not share.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  using OpenReport = std::function<void(const std::string& path)>;

  // The socket's path for this user and the settings file `settingsFile`.
  static QString SocketPath(const QString& settingsFile);
  // The same for the settings this process uses.
  static QString SocketPath();
  // The file of the program's settings in this process (QSettings of
  // organization "Tovrane", application "Tovrane Kestrova").
  static QString SettingsFile();

  // Asks a running program to show `path` (a full path). True when it
  // answered that it has taken it.
  static bool HandOff(const QString& socketPath, const std::string& path);

  // Listens for reports handed over; `open` shows each one.
  SingleInstance(const QString& socketPath, OpenReport open);
  bool Listening() const { return server_.isListening(); }

 private:
  void OnConnection();

  QLocalServer server_;
  OpenReport open_;
};

}  // namespace kestrova
