#include "app/RegisterScanner.h"

#include <malloc.h>

#include <utility>

namespace kestrova {

RegisterScanner::RegisterScanner(StoreIdentity identity, const std::atomic<bool>& stop)
    : identity_(std::move(identity)), stop_(stop) {}

RegisterScanner::~RegisterScanner() = default;

void RegisterScanner::Run(const QString& location, const QString& folder) {
  const std::string wanted = location.toStdString();
  if (store_ == nullptr || wanted != location_) {
    store_.reset();
    OpenedStore opened = OpenJointStore(wanted, identity_);
    if (opened.store == nullptr) {
      emit Finished(opened.status < 0 ? opened.status : kStoreFailed, 0, 0, 0, 0, QString::fromStdString(opened.error));
      return;
    }
    store_ = std::move(opened.store);
    location_ = wanted;
  }
  ScanSummary summary;
  // The progress is sent at most every 64 files: a queued signal per file
  // would flood the window's event queue on a cold scan of thousands.
  std::int64_t lastSent = -64;
  const ScanProgress progress = [this, &lastSent](std::int64_t done, std::int64_t found) {
    if (done - lastSent >= 64 || done == found) {
      lastSent = done;
      emit Progress(done, found);
    }
    return !stop_.load();
  };
  const int status = store_->Scan(folder.toStdString(), summary, progress);
  const QString error = status < 0 ? QString::fromStdString(store_->LastError()) : QString();
  // Scans are few and far between (a download, a change in the folder):
  // the store is closed between them, so that its cache and its mapping of
  // the register's file are not held for the whole run.
  Close();
  // A rescan of a large folder builds lists of every file for a moment;
  // the allocator would keep their memory for the rest of the run.
  ::malloc_trim(0);
  emit Finished(status, summary.seen, summary.read, summary.removed, summary.unreadable, error);
}

void RegisterScanner::Close() {
  store_.reset();
  location_.clear();
}

}  // namespace kestrova
