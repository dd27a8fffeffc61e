#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

#include "platform/Prompts.h"

namespace kestrova {
namespace {

constexpr int kWaitMs = 3000;
// A path is one line; nothing longer is taken from the socket.
constexpr qint64 kMaxLine = 64 * 1024;

}  // namespace

QString SingleInstance::SettingsFile() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tovrane"),
                   QString::fromLatin1(kApplicationTitle))
      .fileName();
}

QString SingleInstance::SocketPath(const QString& settingsFile) {
  // The runtime folder is the user's own (mode 0700); without one, a name
  // of this user's in the temporary folder, still opened to the user alone.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // The settings file need not exist yet; its path is made full and clean
  // so that two spellings of one folder give one name. Sixteen hex digits
  // of the hash keep the path well inside a socket address's 108 bytes.
  const QString settings = QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
  const QByteArray hash = QCryptographicHash::hash(settings.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return folder + QStringLiteral("/kestrova-%1-%2.socket").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString SingleInstance::SocketPath() {
  return SocketPath(SettingsFile());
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
