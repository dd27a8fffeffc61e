/*
 * Runs one equipment download as a step machine advanced by timer ticks. The host calls
 * OnInitDialog, then Tick while TimerRunning holds, with OnInput in between for the request
 * protocol. The first tick opens the line and picks a branch by equipment; later ticks go to
 * QuarnStep, QuilletStep or ErrorState according to m_nStep. The handlers leave their outcome in
 * m_strStatus, reason_ and m_strDownloadedFile, and set timerRunning_ when they want another tick.
 * OnCancel and OnOK both end in Release, after which Tick does nothing.
 */
#include "download/CDlgDownloadStatus.h"

#include "comlink/PosixSerialPort.h"
#include "download/DownloadReasons.h"
#include "platform/Printf.h"
#include "platform/TextEncoding.h"

namespace kestrova {

CDlgDownloadStatus::CDlgDownloadStatus(std::uint16_t portNumber, int equipment, std::string tempFolder,
                                       PortOpener openPort, std::string lineName, const TickClock& clock,
                                       Options options, std::string device)
    : m_nPortNumber(portNumber),
      m_nEquipment(equipment),
      m_strTempFolder(std::move(tempFolder)),
      openPort_(std::move(openPort)),
      lineName_(std::move(lineName)),
      device_(std::move(device)),
      clock_(clock),
      options_(options) {
  // Port numbers count from zero: 0 gives "COM1", 3 gives "COM4".
  if (lineName_.empty()) lineName_ = std::string("COM") + static_cast<char>('1' + m_nPortNumber);
}

CDlgDownloadStatus::~CDlgDownloadStatus() {
  Release();
}

void CDlgDownloadStatus::OnInitDialog() {
  m_strStatus = Printf("Setting up %s...", Utf8ToCp1252(lineName_).c_str());
  m_strDownloadedFile.clear();
  // Stands in for the last valid reply until m_pQuarn exists, so a host's waiting time counts from
  // the opening.
  startedAtMs_ = clock_.NowMs();
  timerRunning_ = true;
}

void CDlgDownloadStatus::SetReceiveObserver(ReceiveObserver* observer) {
  // Kept as well as passed on, because the transfer is only created in kStepQuilletPrepare, which
  // then hands it over.
  observer_ = observer;
  if (m_pTransfer != nullptr) m_pTransfer->SetObserver(observer);
}

void CDlgDownloadStatus::Tick() {
  if (closed_) return;
  // Cleared before the step runs: a step that does not set it again, such as ErrorState, ends the
  // ticking.
  timerRunning_ = false;
  // 100 to 102 are caught here first; 99 lies below them and outside 1 to 7, so it falls through
  // to ErrorState.
  if (m_nStep >= kStepQuilletPrepare) {
    QuilletStep();
  } else if (m_nStep == kStepSetUp) {
    SetUp();
  } else if (m_nStep >= kStepHeaderRequest && m_nStep <= kStepQuarnDone) {
    QuarnStep(true);
  } else {
    ErrorState();
  }
}

void CDlgDownloadStatus::OnInput() {
  if (!QuarnRunning()) return;
  // The timer keeps its own pace: this wake does not count as its tick.
  QuarnStep(false);
}

void CDlgDownloadStatus::ErrorState() {
  // Runs one tick after the failure. The status and reason set by the failing step stay, and the
  // timer is not started again.
  title_ = "ERROR";
  buttonLabel_ = "OK";
}

void CDlgDownloadStatus::SetUp() {
  m_pPort = openPort_();
  m_pChannel = std::make_unique<LinkChannel>(*m_pPort, clock_);
  std::uint16_t bits = 0;
  if (const int code = m_pChannel->CheckLine(bits); code != 0) {
    m_strStatus = Printf("Could not open %s.  (Error Code: %d)", Utf8ToCp1252(lineName_).c_str(), code);
    std::string device = device_;
    // A device named by the caller wins; otherwise a POSIX port supplies its own path, and other
    // kinds of port leave the name empty.
    if (const auto* posix = dynamic_cast<const PosixSerialPort*>(m_pPort.get()); posix != nullptr && device.empty()) {
      device = posix->DevicePath();
    }
    // "COM2" alone does not say which device that is here.
    reason_ = PortReason(code, device == lineName_ ? std::string() : device, m_pPort->SystemReason());
    m_nStep = kStepError;
    // Asks for the one further tick in which ErrorState changes title and button.
    timerRunning_ = true;
    return;
  }
  if (m_nEquipment == kEquipmentQuarn) {
    m_strDownloadedFile = m_strTempFolder + "data.qn";
    m_pOutputFile = std::make_unique<QuarnFile>();
    if (const int error = m_pOutputFile->Open(m_strDownloadedFile); error != 0) {
      m_strStatus = "Could not open Quarn(tm) System output file!'";
      reason_ = OutputFileReason(m_strDownloadedFile, error, false);
      m_nStep = kStepError;
    } else {
      // The request works on the channel and the output file by reference, so both must outlive
      // it; Release keeps to that order.
      m_pQuarn = std::make_unique<QuarnRequest>(*m_pChannel, *m_pOutputFile, clock_,
                                                QuarnRequest::Options{options_.verifyBlocks});
      m_nStep = kStepHeaderRequest;
    }
  } else if (m_nEquipment == kEquipmentQuillet) {
    m_strStatus = "See Quillet(tm) Display for Status.";
    m_nStep = kStepQuilletPrepare;
  } else {
    m_strStatus = "Unknown equipment type!";
    m_nStep = kStepError;
  }
  // Reached after a failure too: the next tick either starts the chosen protocol or shows the
  // error.
  timerRunning_ = true;
}

// ------------------------------------------------------- request protocol

void CDlgDownloadStatus::QuarnStep(bool timerTick) {
  // Set up front so that the early return on failure keeps the timer on as well; only the done
  // step below turns it off.
  timerRunning_ = true;
  if (m_nStep == kStepQuarnDone) {
    m_strStatus = "Quarn(tm) System reports downloaded.";
    reason_.clear();
    buttonLabel_ = "OK";
    timerRunning_ = false;
    return;
  }
  if (timerTick) {
    m_pQuarn->Tick();
  } else {
    m_pQuarn->OnInput();
  }
  // An empty text would wipe the one already shown, so it is skipped.
  if (!m_pQuarn->StatusText().empty()) m_strStatus = m_pQuarn->StatusText();
  // Handled before the cast further down, which carries the request's step over by number:
  // StepName has no counterpart for kFailed.
  if (m_pQuarn->CurrentStep() == QuarnRequest::kFailed) {
    if (m_pQuarn->FailureKind() == QuarnRequest::Failure::kWriteFailed) {
      // A file known to be incomplete is not handed to the extraction.
      reason_ = OutputFileReason(m_strDownloadedFile, m_pQuarn->WriteError(), true);
      m_strDownloadedFile.clear();
    } else {
      reason_.clear();
    }
    m_nStep = kStepError;
    return;
  }
  m_nStep = static_cast<StepName>(m_pQuarn->CurrentStep());
  // With the last valid reply at 5000, 14999 gives no hint and 15000 does. It is worked out anew
  // on each step, so a valid reply removes the hint.
  const bool silent = clock_.NowMs() - m_pQuarn->LastValidReplyAtMs() >= kHintAfterMs;
  reason_ = silent ? NoValidReplyHint(static_cast<int>(kHintAfterMs / 1000)) : std::string();
}

int CDlgDownloadStatus::Retries() const {
  return m_pQuarn != nullptr ? m_pQuarn->Retries() : 0;
}

std::uint64_t CDlgDownloadStatus::LastValidReplyAtMs() const {
  return m_pQuarn != nullptr ? m_pQuarn->LastValidReplyAtMs() : startedAtMs_;
}

std::string CDlgDownloadStatus::ProgressText() const {
  return m_pQuarn != nullptr ? m_pQuarn->ProgressText() : std::string();
}

double CDlgDownloadStatus::ProgressFraction() const {
  return m_pQuarn != nullptr ? m_pQuarn->ProgressFraction() : -1.0;
}

int CDlgDownloadStatus::InputDescriptor() const {
  return m_pPort != nullptr && !closed_ ? m_pPort->WaitDescriptor() : -1;
}

bool CDlgDownloadStatus::WatchInput() const {
  return QuarnRunning() && m_pQuarn->WatchInput();
}

std::optional<std::uint64_t> CDlgDownloadStatus::WakeAtMs() const {
  if (!QuarnRunning()) return std::nullopt;
  return m_pQuarn->WakeAtMs();
}

std::uint64_t CDlgDownloadStatus::BytesReceived() const {
  return m_pChannel != nullptr ? m_pChannel->BytesReceived() : 0;
}

bool CDlgDownloadStatus::QuarnRunning() const {
  // The done step is left out: it needs one more timer tick, but no input.
  return !closed_ && m_pQuarn != nullptr && m_nStep >= kStepHeaderRequest && m_nStep < kStepQuarnDone;
}

// ------------------------------------------------------- ZMODEM download

const TransferStatus& CDlgDownloadStatus::ReceiveStatus() const {
  // Static, so that a reference can be returned while there is no transfer.
  static const TransferStatus kNone;
  return m_pTransfer != nullptr ? m_pTransfer->Status() : kNone;
}

void CDlgDownloadStatus::QuilletStep() {
  switch (m_nStep) {
    case kStepQuilletPrepare:
      m_pTransfer = std::make_unique<QuilletReceive>(*m_pChannel, m_strTempFolder);
      m_pTransfer->SetObserver(observer_);
      if (!m_pTransfer->Prepare()) {
        m_strStatus = "Could not setup Zmodem pointer.";
        m_nStep = kStepError;
        return;  // the timer stays stopped: the message and Cancel stay
      }
      // Set one tick ahead of Run, giving the host a chance to show the wait text first.
      buttonVisible_ = false;
      waitText_ = "Please Wait...";
      waitTextVisible_ = true;
      timerRunning_ = true;
      m_nStep = kStepQuilletReceive;
      break;
    case kStepQuilletReceive: {
      // One call covers the whole receive: whatever it returns, the step moves on to done or
      // error.
      const int result = m_pTransfer->Run();
      const std::string refused = RefusedNamesText(m_pTransfer->RefusedOffers());
      if (result == 0) {
        m_strStatus = "Quillet(tm) reports downloaded.";
        reason_ = refused;
        buttonLabel_ = "OK";
        m_nStep = kStepQuilletDone;
      } else {
        m_strStatus = Printf("Zmodem download error (%d)", result);
        reason_ = ReceiveReason(result, m_pTransfer->SenderHeard());
        if (!refused.empty()) reason_ += "\n" + refused;
        m_nStep = kStepError;
      }
      waitTextVisible_ = false;
      buttonVisible_ = true;
      timerRunning_ = true;
      break;
    }
    case kStepQuilletDone:
      m_strDownloadedFile = m_pTransfer->DownloadedFile();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- closing

void CDlgDownloadStatus::OnCancel() {
  // Steps 0 to 6 forget the file. The Quillet steps lie above this bound, but their name stays
  // empty until kStepQuilletDone sets it.
  if (m_nStep < kStepQuarnDone) m_strDownloadedFile.clear();
  Release();
}

void CDlgDownloadStatus::OnOK() {
  Release();
}

void CDlgDownloadStatus::Release() {
  timerRunning_ = false;
  closed_ = true;
  m_pTransfer.reset();
  // Users go before what they use: the request before channel and output file, the channel before
  // the port. A second call, from the destructor after OnOK, finds empty pointers and changes
  // nothing.
  m_pQuarn.reset();
  m_pChannel.reset();
  m_pPort.reset();
  m_pOutputFile.reset();
}

}  // namespace kestrova
