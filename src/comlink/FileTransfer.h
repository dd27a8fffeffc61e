#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comlink/FileEngine.h"
#include "comlink/LinkChannel.h"

namespace kestrova {

// Outcome codes of a file transfer: 0 success, negative a failure. The
// download shows them as numbers ("Zmodem download error (%d)"), so the
// values are fixed. Link codes (-802, -805) and file engine codes (-950 to
// -956) can end up here as well.
namespace xfer {
inline constexpr int kAbortWhileWriting = -901;
inline constexpr int kOpenFailed = -902;
inline constexpr int kNoData = -903;
inline constexpr int kShortDiskWrite = -904;
inline constexpr int kWrongFrame = -907;
inline constexpr int kErrorLimit = -908;
inline constexpr int kCancelled = -914;  // by the other side
inline constexpr int kNoBuffer = -920;
inline constexpr int kWriteCharTimeout = -924;
inline constexpr int kWriteBufferTimeout = -925;
inline constexpr int kNoEngine = -927;
inline constexpr int kCarrierLost = -929;
inline constexpr int kMalformed = -931;
inline constexpr int kNothingSent = -932;
inline constexpr int kSkip = -933;  // inside the receiver only
}  // namespace xfer

// The status record of a transfer: what it is doing, and the host's way to
// ask for an abort. A host derives its own to show progress; the default
// one discards the messages and never aborts.
class TransferStatus {
 public:
  virtual ~TransferStatus() = default;
  virtual void Reset(int newDirection);
  virtual void Progress(int /*error*/) {}
  virtual void Message(const std::string& /*text*/) {}
  // 0 to go on, or the negative code with which to abort.
  virtual int AbortRequested() { return 0; }
  virtual void Notification() {}

  // An offer the receiver did not take: the name as it was offered
  // (Windows-1252, cut to what one subpacket held) and why, in words.
  struct RefusedOffer {
    std::string name;
    std::string reason;
    bool operator==(const RefusedOffer&) const = default;
  };
  // Called for each offer refused, once it is in `refused`.
  virtual void OfferRefused(const RefusedOffer& /*offer*/) {}

  static constexpr const char* kCheckNames[5] = {"Not Determined", "1 Byte Checksum", "2 Byte Checksum", "16 bit CRC",
                                                 "32 bit CRC"};
  int direction = 0;  // 0 receive, 1 send
  int protocolKind = 0;
  int checkType = 0;
  std::string fileName = "<None>";
  int filesCount = 0;
  long fileSize = 0;
  long fileTime = -1;  // seconds since 1970; -1 none
  int blocksCount = 0;
  int blockLength = 0;
  long position = 0;
  int error = 0;
  int totalErrors = 0;
  int consecutiveErrors = 0;
  std::vector<RefusedOffer> refused;  // this run's, in order; emptied by Reset
  // False when Message keeps nothing: the transfer then does not format
  // its texts at all (a few for every subpacket).
  bool wantsMessages = true;
};

inline constexpr int kProtocolZmodem = 7;

// A file transfer over a LinkChannel, touching the disk only through a
// FileEngine. The protocol classes build on its services: status messages,
// the abort and carrier check, the clean-up, timed writes, pauses.
class FileTransfer {
 public:
  FileTransfer(LinkChannel& channel, TransferStatus* status);
  virtual ~FileTransfer();
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;

  virtual int Send(const std::string& fileList);
  virtual int Receive(void* reserved);
  // 1 when an engine was given (the transfer then does not own it), else 0.
  virtual int SetFileEngine(FileEngine* engine);
  virtual void SetCarrierCheck(int flag) { carrierCheck_ = flag; }

  TransferStatus& Status() { return *status_; }

  // The name without its directory part: after the last "/" or "\", or
  // else after the last ":" (a drive). A received name must never carry a
  // directory: "/" counts as a separator as well as "\".
  static std::string_view StripPath(std::string_view name);

  static constexpr std::size_t kDataBufferSize = 1024;
  static constexpr std::size_t kMessageMax = 83;  // longer messages are cut

 protected:
  void Notify(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int CheckAbort();
  void EndTransfer();
  int WriteChar(std::uint8_t byte);
  int WriteBuffer(std::span<const std::uint8_t> bytes);
  int Pause(int milliseconds);
  std::uint64_t Now() const { return channel_.Clock().NowMs(); }

  int createEngine_ = 1;
  // Set when a failure has been ended: the other side is told to stop once,
  // however many layers see the failure on their way out.
  bool endedOnError_ = false;
  int fileOpen_ = 0;
  int carrierCheck_ = 0;
  LinkChannel& channel_;
  LineMonitor* monitor_;
  TransferStatus* status_;
  std::unique_ptr<TransferStatus> ownedStatus_;
  FileEngine* engine_ = nullptr;
  std::unique_ptr<FileEngine> ownedEngine_;
  std::vector<std::uint8_t> dataBuffer_;
};

// The buffered protocol base: makes sure of the data buffer and a file
// engine before a transfer starts.
class XferProtocol : public FileTransfer {
 public:
  using FileTransfer::FileTransfer;
  // 1 when the data buffer and a file engine are there, else 0 (the error
  // is set and the clean-up done).
  virtual int AllocateBuffers();
};

}  // namespace kestrova
