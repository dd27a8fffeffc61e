#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comlink/FileTransfer.h"
#include "comlink/LinkChannel.h"
#include "comlink/SerialLink.h"
#include "platform/TickClock.h"
#include "zmodem/ZmodemTransfer.h"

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

// The model of the download status dialog: a step machine driven by a
// 50 ms timer (Tick), the request protocol of the request-protocol
// equipment (steps 1 to 7), the ZMODEM download of the data logger (100 to
// 102), the error state (99), and the closing rules. It owns port,
// channel, transfer and output file and lets them go, in that order
// reversed, when it is closed.
class CDlgDownloadStatus {
 public:
  // Opens the line: the port object, whose LastError() tells whether it
  // can be used.
  using PortOpener = std::function<std::unique_ptr<SerialLink>()>;

  static constexpr int kTickMs = 50;
  static constexpr std::size_t kReplySize = 209;
  static constexpr int kStepError = 99;
  static constexpr int kStepQuarnDone = 7;
  static constexpr int kStepQuilletPrepare = 100;
  static constexpr int kStepQuilletReceive = 101;
  static constexpr int kStepQuilletDone = 102;
  // The abort code of a receive the user cancelled.
  static constexpr int kCancelledByUser = -1;

  // `lineName` is how the status texts name the line: "COM1" ... "COM4"
  // for a port number, else the device path. `tempFolder` ends with "/".
  CDlgDownloadStatus(std::uint16_t portNumber, int equipment, std::string tempFolder, PortOpener openPort,
                     std::string lineName = {}, const TickClock& clock = MonotonicClock::Instance());
  ~CDlgDownloadStatus();
  CDlgDownloadStatus(const CDlgDownloadStatus&) = delete;
  CDlgDownloadStatus& operator=(const CDlgDownloadStatus&) = delete;

  // Opening: the first status text, then the timer starts.
  void OnInitDialog();
  // One timer tick (the timer is stopped during it); the timer runs again
  // afterwards when TimerRunning().
  void Tick();
  // Cancel (or Escape): before the request protocol's end the downloaded
  // file is forgotten, so nothing is extracted. OK keeps it. Both release
  // everything.
  void OnCancel();
  void OnOK();

  void SetReceiveObserver(ReceiveObserver* observer) { observer_ = observer; }

  // --- What the dialog shows.
  const std::string& StatusText() const { return m_strStatus; }
  const std::string& Title() const { return title_; }
  const std::string& ButtonLabel() const { return buttonLabel_; }
  bool ButtonVisible() const { return buttonVisible_; }
  const std::string& WaitText() const { return waitText_; }
  bool WaitTextVisible() const { return waitTextVisible_; }
  bool TimerRunning() const { return timerRunning_; }
  bool Closed() const { return closed_; }

  int Step() const { return m_nStep; }
  int Retries() const { return m_nRetries; }
  const std::string& DownloadedFile() const { return m_strDownloadedFile; }
  // A second line for the user when the port could not be opened: the
  // system's reason, and who may use the device.
  const std::string& Reason() const { return reason_; }
  // When a byte last came from the equipment (on the dialog's clock), for
  // a host that gives up after a silence.
  std::uint64_t LastByteAtMs() const { return lastByteAtMs_; }
  // The transfer's status while the data logger's files come in.
  const TransferStatus& ReceiveStatus() const { return receiveStatus_; }

 private:
  // The receive's status record: progress and abort go to the observer.
  class ReceiveStatusRecord final : public TransferStatus {
   public:
    explicit ReceiveStatusRecord(CDlgDownloadStatus& owner) : owner_(owner) {}
    void Progress(int error) override;
    int AbortRequested() override;

   private:
    CDlgDownloadStatus& owner_;
  };

  void SetUp();
  void QuarnStep();
  void QuilletStep();
  void ErrorState();
  void SendRequest(const char* text, int block = -1);
  bool Receive();
  bool ReplyValid() const;
  void AcceptBlock();
  void PrepareDataBlocks();
  int WriteOutput(const std::uint8_t* bytes, std::size_t count);
  // The output file could not take what came: the error state.
  void WriteFailed(int error);
  void CloseOutput();
  void Release();

  std::uint16_t m_nPortNumber;
  int m_nEquipment;
  int m_nStep = 0;
  std::string m_strStatus;
  std::string m_strDownloadedFile;
  std::string m_strTempFolder;
  std::unique_ptr<SerialLink> m_pPort;
  std::unique_ptr<LinkChannel> m_pChannel;
  std::unique_ptr<ZmodemTransfer> m_pTransfer;
  int m_nOutputFile = -1;

  // The request protocol's fields.
  std::array<std::uint8_t, kReplySize> m_reply{};
  std::size_t m_nReplyPos = 0;
  int m_nIdleTicks = 0;
  std::uint16_t m_nRetries = 0;
  int m_nBlock = 0;
  int m_nLastBlock = 0;
  long m_nRemaining = 0;
  std::uint32_t dataSize_ = 0;  // D, from the header reply

  PortOpener openPort_;
  std::string lineName_;
  const TickClock& clock_;
  ReceiveObserver* observer_ = nullptr;
  ReceiveStatusRecord receiveStatus_{*this};
  std::string title_ = "Download Status";
  std::string buttonLabel_ = "Cancel";
  bool buttonVisible_ = true;
  std::string waitText_ = "Please wait...";
  bool waitTextVisible_ = false;
  bool timerRunning_ = false;
  bool closed_ = false;
  std::string reason_;
  std::uint64_t lastByteAtMs_ = 0;
};

}  // namespace kestrova
