#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace kestrova {

// One program per user for reports opened from the desktop: a report
// named when the program is already running is handed to the running one,
// which shows it, as double-clicking a report file is expected to do. The
// rendezvous is a local socket in the user's runtime folder, open to the
// user alone.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  using OpenReport = std::function<void(const std::string& path)>;

  // The socket's path for this user.
  static QString SocketPath();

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
