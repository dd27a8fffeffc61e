#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comlink/FileTransfer.h"
#include "comlink/LinkChannel.h"
#include "comlink/SerialLink.h"
#include "download/QuarnRequest.h"
#include "download/QuilletReceive.h"
#include "platform/TickClock.h"

namespace kestrova {

// The equipment the user says is connected.
enum Equipment : int {
  kEquipmentNone = 0,  // the selection was cancelled
  kEquipmentQuillet = 1,
  kEquipmentQuarn = 2,
};

// The model of the equipment selection dialog: two buttons and Cancel.
class CDlgSelectEquipment {
 public:
  static constexpr const char* kTitle = "Select Equipment to Download";
  static constexpr const char* kPrompt =
      "Please ensure the download cable is properly connected, then select one of the following equipment to "
      "beginning downloading.";
  static constexpr const char* kQuarnButton = "Quarn(tm) System";
  static constexpr const char* kQuilletButton = "Quillet(tm)";

  void OnQuarn() { m_nSelection = kEquipmentQuarn; }
  void OnQuillet() { m_nSelection = kEquipmentQuillet; }
  void OnCancel() { m_nSelection = kEquipmentNone; }
  int Selection() const { return m_nSelection; }

 private:
  int m_nSelection = kEquipmentNone;
};

// How a download runs, beyond the line and the equipment.
struct DownloadOptions {
  // The request protocol takes a block only when two replies agree.
  bool verifyBlocks = false;
};

// The model of the download status dialog, the session of one download: a
// step machine driven by a 50 ms timer (Tick) that sets up the line, then
// drives the request protocol (QuarnRequest, steps 1 to 7) or the data
// logger's receive (QuilletReceive, 100 to 102), with the error state (99)
// and the closing rules. It owns port, channel, transfer and output file
// and lets them go - transfer, channel, port - when it is closed.
//
// Besides the status text, which stays as the equipment's download has
// always said it, it offers a second line (Reason) that says what
// happened and what to do, and for the request protocol a progress text
// and fraction.
class CDlgDownloadStatus {
 public:
  // Opens the line: the port object, whose LastError() tells whether it
  // can be used.
  using PortOpener = std::function<std::unique_ptr<SerialLink>()>;

  enum StepName : int {
    kStepSetUp = 0,
    kStepHeaderRequest = QuarnRequest::kHeaderRequest,
    kStepHeaderReply = QuarnRequest::kHeaderReply,
    kStepIndexRequest = QuarnRequest::kIndexRequest,
    kStepIndexReply = QuarnRequest::kIndexReply,
    kStepDataRequest = QuarnRequest::kDataRequest,
    kStepDataReply = QuarnRequest::kDataReply,
    kStepQuarnDone = QuarnRequest::kDone,
    kStepError = 99,
    kStepQuilletPrepare = 100,
    kStepQuilletReceive = 101,
    kStepQuilletDone = 102,
  };

  using Options = DownloadOptions;

  static constexpr int kTickMs = 50;
  static constexpr std::size_t kReplySize = QuarnReply::kSize;
  static constexpr int kCancelledByUser = QuilletReceive::kCancelledByUser;
  // After this long without a valid reply the second line says what to
  // check.
  static constexpr std::uint64_t kHintAfterMs = 10000;

  // `lineName` is how the status texts name the line: "COM1" ... "COM4"
  // for a port number, else the device path. `tempFolder` ends with "/".
  // `device` is the device the port stands for, named in the second line
  // when it differs from the line's name.
  CDlgDownloadStatus(std::uint16_t portNumber, int equipment, std::string tempFolder, PortOpener openPort,
                     std::string lineName = {}, const TickClock& clock = MonotonicClock::Instance(),
                     Options options = {}, std::string device = {});
  ~CDlgDownloadStatus();
  CDlgDownloadStatus(const CDlgDownloadStatus&) = delete;
  CDlgDownloadStatus& operator=(const CDlgDownloadStatus&) = delete;

  // Opening: the first status text, then the timer starts.
  void OnInitDialog();
  // One timer tick (the timer is stopped during it); the timer runs again
  // afterwards when TimerRunning().
  void Tick();
  // A wake other than the timer: the port has bytes (InputDescriptor is
  // readable), or WakeAtMs has come. Never counts as a tick.
  void OnInput();
  // Cancel (or Escape): before the request protocol's end the downloaded
  // file is forgotten, so nothing is extracted. OK keeps it. Both release
  // everything.
  void OnCancel();
  void OnOK();

  void SetReceiveObserver(ReceiveObserver* observer);

  // --- What the dialog shows.
  const std::string& StatusText() const { return m_strStatus; }
  const std::string& Title() const { return title_; }
  const std::string& ButtonLabel() const { return buttonLabel_; }
  bool ButtonVisible() const { return buttonVisible_; }
  const std::string& WaitText() const { return waitText_; }
  bool WaitTextVisible() const { return waitTextVisible_; }
  bool TimerRunning() const { return timerRunning_; }
  bool Closed() const { return closed_; }
  // The second line (UTF-8): why it failed and what to do, the names the
  // logger offered that were not taken, or what to check while the
  // equipment gives no valid reply. Empty when there is nothing to say.
  const std::string& Reason() const { return reason_; }
  // "block n of N, 12 s left" (empty when there is none) and 0 to 1
  // (negative when unknown), for the request protocol.
  std::string ProgressText() const;
  double ProgressFraction() const;

  StepName Step() const { return m_nStep; }
  int Retries() const;
  const std::string& DownloadedFile() const { return m_strDownloadedFile; }
  // When the request protocol last had a valid reply (at first: when it
  // started), for a host that gives up after a while without one. Bytes
  // that make no valid reply do not count: a line that keeps sending
  // garbage is as good as a silent one.
  std::uint64_t LastValidReplyAtMs() const;
  // The transfer's status while the data logger's files come in.
  const TransferStatus& ReceiveStatus() const;

  // --- What a host waits on besides its timer.
  // The port's descriptor to poll for input while WatchInput(), or -1.
  int InputDescriptor() const;
  bool WatchInput() const;
  // When OnInput is wanted even if nothing comes (always in the future).
  std::optional<std::uint64_t> WakeAtMs() const;
  // Bytes read from the line so far: a wake on the descriptor that
  // brought none (a hung-up line answers poll at once) is not to be
  // repeated before the next tick.
  std::uint64_t BytesReceived() const;
  // The clock of WakeAtMs and LastValidReplyAtMs.
  const TickClock& Clock() const { return clock_; }

 private:
  void SetUp();
  void QuarnStep(bool timerTick);
  void QuilletStep();
  void ErrorState();
  void Release();
  // In the request protocol's steps 1 to 6.
  bool QuarnRunning() const;

  std::uint16_t m_nPortNumber;
  int m_nEquipment;
  StepName m_nStep = kStepSetUp;
  std::string m_strStatus;
  std::string m_strDownloadedFile;
  std::string m_strTempFolder;
  std::unique_ptr<SerialLink> m_pPort;
  std::unique_ptr<LinkChannel> m_pChannel;
  std::unique_ptr<QuilletReceive> m_pTransfer;
  std::unique_ptr<QuarnFile> m_pOutputFile;
  std::unique_ptr<QuarnRequest> m_pQuarn;

  PortOpener openPort_;
  std::string lineName_;
  std::string device_;
  const TickClock& clock_;
  Options options_;
  ReceiveObserver* observer_ = nullptr;
  std::string title_ = "Download Status";
  std::string buttonLabel_ = "Cancel";
  bool buttonVisible_ = true;
  std::string waitText_ = "Please wait...";
  bool waitTextVisible_ = false;
  bool timerRunning_ = false;
  bool closed_ = false;
  std::string reason_;
  std::uint64_t startedAtMs_ = 0;
};

}  // namespace kestrova
