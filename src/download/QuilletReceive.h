#pragma once

#include <memory>
#include <string>
#include <vector>

#include "comlink/FileTransfer.h"
#include "comlink/LinkChannel.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova {

// What the desktop program (or the command line) does while the data
// logger's files come in: the receive runs inside one tick, and this is
// how the host keeps its window painted and offers Cancel meanwhile.
class ReceiveObserver {
 public:
  virtual ~ReceiveObserver() = default;
  // Called at every check the transfer makes (many times a second).
  virtual void OnReceiveProgress(const TransferStatus& status) = 0;
  // True to abort the receive now.
  virtual bool CancelRequested() = 0;
};

// The data logger's download: a ZMODEM receive, with the options the
// logger needs (one bad header ends it, nothing is resumed), of every file
// the logger offers into the folder given.
class QuilletReceive {
 public:
  // The abort code of a receive the user cancelled.
  static constexpr int kCancelledByUser = -1;

  // `folder` ends with "/".
  QuilletReceive(LinkChannel& channel, std::string folder);
  ~QuilletReceive();
  QuilletReceive(const QuilletReceive&) = delete;
  QuilletReceive& operator=(const QuilletReceive&) = delete;

  void SetObserver(ReceiveObserver* observer) { observer_ = observer; }

  // Makes the transfer: false when it cannot be made.
  bool Prepare();
  // Deletes the folder's "Report.v~~" (a version file from an earlier
  // download must not be taken for this one's), then receives: the
  // transfer's status code, 0 when every offered file came (or none was
  // offered).
  int Run();

  const TransferStatus& Status() const { return status_; }
  // Whether the logger sent anything at all during Run: a receive that
  // ends with the error limit having heard nothing means that the logger
  // never started sending.
  bool SenderHeard() const { return heard_; }
  // The offers the logger made that were not taken, with the reason: the
  // transfer's own list.
  const std::vector<TransferStatus::RefusedOffer>& RefusedOffers() const { return status_.refused; }
  // The file handed to the extraction.
  std::string DownloadedFile() const { return folder_ + "Report.dat"; }
  const std::string& Folder() const { return folder_; }

 private:
  // The receive's status record: progress and abort go to the observer.
  class StatusRecord final : public TransferStatus {
   public:
    explicit StatusRecord(QuilletReceive& owner) : owner_(owner) { wantsMessages = false; }
    void Progress(int error) override;
    int AbortRequested() override;

   private:
    QuilletReceive& owner_;
  };

  LinkChannel& channel_;
  std::string folder_;
  ReceiveObserver* observer_ = nullptr;
  StatusRecord status_{*this};
  std::unique_ptr<ZmodemTransfer> transfer_;
  bool heard_ = false;
};

}  // namespace kestrova
