#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace kestrova {
namespace {

constexpr int kWaitMs = 3000;
// A path is one line; nothing longer is taken from the socket.
constexpr qint64 kMaxLine = 64 * 1024;

}  // namespace

QString SingleInstance::SocketPath() {
  // The runtime folder is the user's own (mode 0700); without one, a name
  // of this user's in the temporary folder, still opened to the user alone.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/kestrova-%1.socket").arg(::getuid());
}

bool SingleInstance::HandOff(const QString& socketPath, const std::string& path) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(QByteArray::fromStdString(path + "\n"));
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kWaitMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

SingleInstance::SingleInstance(const QString& socketPath, OpenReport open) : open_(std::move(open)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socketPath)) {
    // Another program of this user listens already: it stays the one.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(kWaitMs / 6)) return;
    // A socket left by a program that ended without closing it.
    QLocalServer::removeServer(socketPath);
    server_.listen(socketPath);
  }
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kMaxLine).trimmed();
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      // The sender names the report by its full path.
      const QString path = QString::fromUtf8(line);
      if (QDir::isAbsolutePath(path)) open_(path.toStdString());
    });
  }
}

}  // namespace kestrova
