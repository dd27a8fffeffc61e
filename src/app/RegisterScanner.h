#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

#include "register/JointStore.h"
#include "register/OpenJointStore.h"

namespace kestrova {

// The register's scans, off the window's thread: an object living on a
// thread of its own with a store of its own, opened from the same
// location as the window's (SQLite in WAL mode lets a reader and a writer
// work at once; a PostgreSQL server takes a second connection). The
// window asks with Run through a queued call and hears Progress and
// Finished through queued signals; it never touches this object's store,
// which is open only while a scan runs.
class RegisterScanner final : public QObject {
  Q_OBJECT

 public:
  // stop: raised by the window to end a scan early (it outlives this
  // object's thread); the scan keeps what it has done so far.
  RegisterScanner(StoreIdentity identity, const std::atomic<bool>& stop);
  ~RegisterScanner() override;

  // In the scanner's thread: scans folder into the register at location,
  // opening it first when another location (or none) is open.
  void Run(const QString& location, const QString& folder);
  // In the scanner's thread: closes its store, so that the file can be set
  // aside or another location opened.
  void Close();

 signals:
  void Progress(qint64 done, qint64 found);
  // status: 0 or negative (the store's codes); error: the store's message.
  void Finished(int status, qint64 seen, qint64 read, qint64 removed, qint64 unreadable, const QString& error);

 private:
  StoreIdentity identity_;
  const std::atomic<bool>& stop_;
  std::string location_;
  std::unique_ptr<JointStore> store_;
};

}  // namespace kestrova
