#include "download/CDlgDownloadStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "comlink/PosixSerialPort.h"
#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/FileWrite.h"

namespace kestrova {
namespace {

constexpr std::size_t kPayloadOffset = 6;
constexpr std::size_t kPayloadSize = 200;
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kChecksumOffset = 207;
constexpr std::size_t kTOffset = 60;  // index table size, in the reply
constexpr std::size_t kDOffset = 62;  // record data size, in the reply
constexpr int kIdleTicksLimit = 10;

}  // namespace

CDlgDownloadStatus::CDlgDownloadStatus(std::uint16_t portNumber, int equipment, std::string tempFolder,
                                       PortOpener openPort, std::string lineName, const TickClock& clock)
    : m_nPortNumber(portNumber),
      m_nEquipment(equipment),
      m_strTempFolder(std::move(tempFolder)),
      openPort_(std::move(openPort)),
      lineName_(std::move(lineName)),
      clock_(clock) {
  if (lineName_.empty()) lineName_ = std::string("COM") + static_cast<char>('1' + m_nPortNumber);
}

CDlgDownloadStatus::~CDlgDownloadStatus() {
  Release();
}

void CDlgDownloadStatus::OnInitDialog() {
  m_strStatus = Printf("Setting up %s...", Utf8ToCp1252(lineName_).c_str());
  m_strDownloadedFile.clear();
  m_nOutputFile = -1;
  timerRunning_ = true;
}

void CDlgDownloadStatus::Tick() {
  if (closed_) return;
  timerRunning_ = false;
  if (m_nStep >= kStepQuilletPrepare) {
    QuilletStep();
  } else if (m_nStep == 0) {
    SetUp();
  } else if (m_nStep >= 1 && m_nStep <= kStepQuarnDone) {
    QuarnStep();
  } else {
    ErrorState();
  }
}

void CDlgDownloadStatus::ErrorState() {
  title_ = "ERROR";
  buttonLabel_ = "OK";
}

void CDlgDownloadStatus::SetUp() {
  m_pPort = openPort_();
  m_pChannel = std::make_unique<LinkChannel>(*m_pPort, clock_);
  std::uint16_t bits = 0;
  if (const int code = m_pChannel->CheckLine(bits); code != 0) {
    m_strStatus = Printf("Could not open %s.  (Error Code: %d)", Utf8ToCp1252(lineName_).c_str(), code);
    if (const auto* posix = dynamic_cast<const PosixSerialPort*>(m_pPort.get())) {
      // The port's reason already says which group may use the device;
      // "COM2" alone does not say which device that is here.
      reason_ = posix->SystemReason();
      if (!reason_.empty() && posix->DevicePath() != lineName_) reason_ = posix->DevicePath() + ": " + reason_;
    }
    m_nStep = kStepError;
    timerRunning_ = true;
    return;
  }
  if (m_nEquipment == kEquipmentQuarn) {
    m_strDownloadedFile = m_strTempFolder + "data.qn";
    m_nOutputFile = ::open(m_strDownloadedFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_nOutputFile < 0) {
      m_strStatus = "Could not open Quarn(tm) System output file!'";
      reason_ = std::strerror(errno);
      m_nStep = kStepError;
    } else {
      m_nStep = 1;
    }
  } else if (m_nEquipment == kEquipmentQuillet) {
    m_strStatus = "See Quillet(tm) Display for Status.";
    m_nStep = kStepQuilletPrepare;
  } else {
    m_strStatus = "Unknown equipment type!";
    m_nStep = kStepError;
  }
  m_nRetries = 0;
  timerRunning_ = true;
}

// ------------------------------------------------------- request protocol

void CDlgDownloadStatus::SendRequest(const char* text, int block) {
  std::array<std::uint8_t, 8> request{};
  const std::size_t length = std::strlen(text);
  std::memcpy(request.data(), text, std::min(length, request.size()));
  if (block >= 0) {
    request[6] = static_cast<std::uint8_t>(block & 0xFF);
    request[7] = static_cast<std::uint8_t>((block >> 8) & 0xFF);
  }
  m_nReplyPos = 0;
  ++m_nStep;
  m_nIdleTicks = 0;
  m_pChannel->Write(request);
}

bool CDlgDownloadStatus::Receive() {
  while (m_pChannel->RxCount() > 0) {
    const int c = m_pChannel->GetChar(0);
    if (c < 0) break;
    lastByteAtMs_ = clock_.NowMs();
    m_reply[m_nReplyPos++] = static_cast<std::uint8_t>(c);
    // What follows a whole reply stays in the driver: it is the start of
    // the next one.
    if (m_nReplyPos == kReplySize) return true;
  }
  if (++m_nIdleTicks > kIdleTicksLimit) {
    ++m_nRetries;
    --m_nStep;
    m_nIdleTicks = 0;
  }
  return false;
}

bool CDlgDownloadStatus::ReplyValid() const {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += m_reply[i];
  const unsigned stored = m_reply[kChecksumOffset] | static_cast<unsigned>(m_reply[kChecksumOffset + 1]) << 8;
  return (sum & 0xFFFF) == stored;
}

int CDlgDownloadStatus::WriteOutput(const std::uint8_t* bytes, std::size_t count) {
  if (m_nOutputFile < 0) return -EBADF;
  return WriteAllToFd(m_nOutputFile, std::span<const std::uint8_t>(bytes, count));
}

void CDlgDownloadStatus::WriteFailed(int error) {
  // A file known to be incomplete is not handed to the extraction.
  m_strStatus = "Could not write Quarn(tm) System output file!";
  reason_ = std::strerror(-error);
  m_strDownloadedFile.clear();
  CloseOutput();
  m_nStep = kStepError;
}

void CDlgDownloadStatus::AcceptBlock() {
  if (!ReplyValid()) return;  // the same block is asked for again
  const auto count = static_cast<std::size_t>(std::min<long>(m_nRemaining, static_cast<long>(kPayloadSize)));
  if (const int error = WriteOutput(&m_reply[kPayloadOffset], count); error != 0) {
    WriteFailed(error);
    return;
  }
  m_nRemaining -= static_cast<long>(count);
  m_nRetries = 0;
  ++m_nBlock;
}

void CDlgDownloadStatus::PrepareDataBlocks() {
  m_nRemaining = static_cast<long>(dataSize_);
  m_nLastBlock = static_cast<int>(dataSize_ / kPayloadSize);
  m_nRetries = 0;
  m_nBlock = 0;
}

void CDlgDownloadStatus::QuarnStep() {
  timerRunning_ = true;
  switch (m_nStep) {
    case 1:
      m_strStatus = Printf("Waiting for Quarn(tm) System... (%d)", m_nRetries);
      SendRequest("PCreqH00");
      break;
    case 2: {
      if (!Receive()) break;
      if (!ReplyValid()) {
        m_nStep = 1;
        break;
      }
      if (const int error = WriteOutput(&m_reply[kPayloadOffset], kHeaderSize); error != 0) {
        WriteFailed(error);
        break;
      }
      dataSize_ = m_reply[kDOffset] | static_cast<std::uint32_t>(m_reply[kDOffset + 1]) << 8 |
                  static_cast<std::uint32_t>(m_reply[kDOffset + 2]) << 16 |
                  static_cast<std::uint32_t>(m_reply[kDOffset + 3]) << 24;
      const std::string family(reinterpret_cast<const char*>(&m_reply[kPayloadOffset]), 3);
      if (family == "QBX") {
        m_nRemaining = m_reply[kTOffset] | m_reply[kTOffset + 1] << 8;
        m_nLastBlock = static_cast<int>(m_nRemaining / static_cast<long>(kPayloadSize));
        m_nRetries = 0;
        m_nBlock = 0;
        m_nStep = 3;
      } else if (family == "Zvk") {
        PrepareDataBlocks();
        m_nStep = 5;
      } else {
        m_strStatus = "Invalid file format!";
        m_nStep = kStepError;
      }
      break;
    }
    case 3:
      if (m_nBlock > m_nLastBlock) {
        PrepareDataBlocks();
        m_nStep = 5;
        break;
      }
      m_strStatus = Printf("Requesting index block #%d... (%d retries)", m_nBlock, m_nRetries);
      SendRequest("PCreqI", m_nBlock);
      break;
    case 4:
      if (!Receive()) break;
      AcceptBlock();
      if (m_nStep != kStepError) m_nStep = 3;
      break;
    case 5:
      if (m_nBlock > m_nLastBlock) {
        static constexpr std::uint8_t kEnd[8] = {'P', 'C', 'r', 'e', 'q', 'E', 'n', 'd'};
        m_pChannel->Write(kEnd);
        CloseOutput();
        m_nStep = kStepQuarnDone;
        break;
      }
      m_strStatus = Printf("Requesting data block #%ld... (%d retries)", static_cast<long>(m_nBlock), m_nRetries);
      SendRequest("PCreqD", m_nBlock);
      break;
    case 6:
      if (!Receive()) break;
      AcceptBlock();
      if (m_nStep != kStepError) m_nStep = 5;
      break;
    case kStepQuarnDone:
      m_strStatus = "Quarn(tm) System reports downloaded.";
      buttonLabel_ = "OK";
      timerRunning_ = false;
      break;
    default:
      break;
  }
}

void CDlgDownloadStatus::CloseOutput() {
  if (m_nOutputFile >= 0) ::close(m_nOutputFile);
  m_nOutputFile = -1;
}

// ------------------------------------------------------- ZMODEM download

void CDlgDownloadStatus::ReceiveStatusRecord::Progress(int /*error*/) {
  if (owner_.observer_ != nullptr) owner_.observer_->OnReceiveProgress(*this);
}

int CDlgDownloadStatus::ReceiveStatusRecord::AbortRequested() {
  return owner_.observer_ != nullptr && owner_.observer_->CancelRequested() ? kCancelledByUser : 0;
}

void CDlgDownloadStatus::QuilletStep() {
  switch (m_nStep) {
    case kStepQuilletPrepare:
      m_pTransfer = std::make_unique<ZmodemTransfer>(*m_pChannel, &receiveStatus_);
      m_pTransfer->errorLimit = 1;
      m_pTransfer->resumeOption = 0;
      buttonVisible_ = false;
      waitText_ = "Please Wait...";
      waitTextVisible_ = true;
      timerRunning_ = true;
      m_nStep = kStepQuilletReceive;
      break;
    case kStepQuilletReceive: {
      // A version file from an earlier download must not be taken for
      // this one's.
      ::unlink((m_strTempFolder + "Report.v~~").c_str());
      std::error_code error;
      const auto previous = std::filesystem::current_path(error);
      int result = 0;
      if (::chdir(m_strTempFolder.c_str()) != 0) {
        result = fileerr::kOpenFailed;
      } else {
        // Through the sender's silences (the user has yet to start it on
        // the logger) the host keeps its window painted.
        m_pChannel->SetWaitingHook([this] {
          if (observer_ != nullptr) observer_->OnReceiveProgress(receiveStatus_);
        });
        result = m_pTransfer->Receive(nullptr);
        m_pChannel->SetWaitingHook({});
        // The files are in; the caller's own folder is its own again.
        if (!previous.empty()) std::filesystem::current_path(previous, error);
      }
      if (result == 0) {
        m_strStatus = "Quillet(tm) reports downloaded.";
        buttonLabel_ = "OK";
        m_nStep = kStepQuilletDone;
      } else {
        m_strStatus = Printf("Zmodem download error (%d)", result);
        m_nStep = kStepError;
      }
      waitTextVisible_ = false;
      buttonVisible_ = true;
      timerRunning_ = true;
      break;
    }
    case kStepQuilletDone:
      m_strDownloadedFile = m_strTempFolder + "Report.dat";
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- closing

void CDlgDownloadStatus::OnCancel() {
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
  m_pChannel.reset();
  m_pPort.reset();
  CloseOutput();
}

}  // namespace kestrova
