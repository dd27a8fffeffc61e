#include "comlink/PosixSerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "comlink/DeviceAccess.h"
#include "platform/Printf.h"

namespace kestrova {
namespace {

struct BaudEntry {
  int baud;
  speed_t speed;
};
constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedOf(int baud, speed_t& speed) {
  for (const BaudEntry& entry : kBauds) {
    if (entry.baud == baud) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

int BaudOf(speed_t speed) {
  for (const BaudEntry& entry : kBauds) {
    if (entry.speed == speed) return entry.baud;
  }
  return 0;
}

void SleepOneMs() {
  timespec pause{0, 1000000};
  nanosleep(&pause, nullptr);
}

// Why a device could not be opened, in words a user can act on.
std::string OpenReason(const std::string& device, int error) {
  std::string reason = std::strerror(error);
  if (error == EACCES) {
    struct stat info {};
    if (::stat(device.c_str(), &info) == 0) {
      const group* grouped = ::getgrgid(info.st_gid);
      const passwd* owned = ::getpwuid(info.st_uid);
      const std::string groupName = grouped != nullptr ? grouped->gr_name : std::to_string(info.st_gid);
      const std::string ownerName = owned != nullptr ? owned->pw_name : std::to_string(info.st_uid);
      reason += " (" + AccessHint(device, info.st_mode, ownerName, groupName) + ")";
    }
  } else if (error == EBUSY || error == EWOULDBLOCK) {
    reason = device + " is in use by another program";
  }
  return reason;
}

}  // namespace

PosixSerialPort::PosixSerialPort(int portNumber, std::string devicePath, int rxQueue, int txQueue, bool noSetup)
    : SerialLink(portNumber), device_(std::move(devicePath)) {
  if (noSetup) {
    rxQueue_ = rxQueue & 0xFFFF;
    txQueue_ = txQueue & 0xFFFF;
    return;
  }
  rxQueue_ = rxQueue & 0xFFFF;
  txQueue_ = txQueue & 0xFFFF;
  lastError_ = 0;
  Setup();
  // Both lines end up raised, as the equipment expects.
  Line(kLineDtr, 1);
  Line(kLineRts, 1);
}

PosixSerialPort::~PosixSerialPort() {
  if (fd_ >= 0) CloseDevice();
  if (registered_) portregistry::Release(registryKey_);
}

int PosixSerialPort::Fail(int code, int error) {
  lastError_ = code;
  if (error != 0) SetSystemReason(std::strerror(error));
  return code;
}

void PosixSerialPort::Setup() {
  if (device_.empty()) {
    if (portNumber_ < 0 || portNumber_ >= kPortRegistrySize) {
      lastError_ = linkerr::kPortNotAvailable;
      return;
    }
    device_ = DefaultDevicePath(portNumber_);
  }
  // One port object per device: the device's own path names it, so that
  // /dev/serial/by-id links and their targets count as the same port.
  char* canonical = ::realpath(device_.c_str(), nullptr);
  registryKey_ = canonical != nullptr ? canonical : device_;
  std::free(canonical);
  if (!portregistry::Acquire(registryKey_)) {
    lastError_ = linkerr::kPortInUse;
    return;
  }
  registered_ = true;
  if (OpenDevice() != 0) {
    portregistry::Release(registryKey_);
    registered_ = false;
    return;
  }
  xonLimit_ = rxQueue_ / 4;
  xoffLimit_ = 128;

  settings_ = original_;
  // Binary, no echo, no translation, no signals; reads answer at once with
  // whatever is buffered.
  settings_.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  settings_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  settings_.c_cflag |= CS8 | CREAD | CLOCAL;
  settings_.c_cc[VMIN] = 0;
  settings_.c_cc[VTIME] = 0;
  settings_.c_cc[VSTART] = 0x11;
  settings_.c_cc[VSTOP] = 0x13;
  cfsetispeed(&settings_, B19200);
  cfsetospeed(&settings_, B19200);
  stop_ = Stop::One;
  if (ApplySettings() != 0) lastError_ = linkerr::kGeneral;
}

int PosixSerialPort::OpenDevice() {
  // What is no character device is refused before it is opened: a FIFO
  // would wake a program waiting at its other end, or hand our own bytes
  // back to us as the equipment's answer.
  struct stat info {};
  if (::stat(device_.c_str(), &info) == 0) {
    if (const std::string reason = NotADeviceReason(device_, info.st_mode); !reason.empty()) {
      lastError_ = linkerr::kGeneral;
      SetSystemReason(reason);
      return lastError_;
    }
  }
  // Non-blocking, so that a line without carrier (or a device without a
  // peer) cannot hold the open; never our controlling terminal.
  const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    lastError_ = error == ENOENT || error == ENODEV || error == ENXIO ? linkerr::kPortNotAvailable : linkerr::kGeneral;
    SetSystemReason(OpenReason(device_, error));
    return lastError_;
  }
  // The path may have been replaced since it was looked at.
  const std::string notADevice =
      ::fstat(fd, &info) != 0 ? std::string(std::strerror(errno)) : NotADeviceReason(device_, info.st_mode);
  if (!notADevice.empty()) {
    ::close(fd);
    lastError_ = linkerr::kGeneral;
    SetSystemReason(notADevice);
    return lastError_;
  }
  // Another program that holds the port keeps it: an advisory lock between
  // programs that take one, and TIOCEXCL against later opens by others.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    lastError_ = linkerr::kGeneral;
    SetSystemReason(OpenReason(device_, error));
    return lastError_;
  }
  if (::tcgetattr(fd, &original_) != 0) {
    const int error = errno;
    ::close(fd);
    lastError_ = linkerr::kGeneral;
    SetSystemReason(device_ + " is not a serial device (" + std::strerror(error) + ")");
    return lastError_;
  }
  haveOriginal_ = true;
  ::ioctl(fd, TIOCEXCL);
  pseudoTerminal_ = major(info.st_rdev) >= kPtySlaveMajorFirst && major(info.st_rdev) <= kPtySlaveMajorLast;
  fd_ = fd;
  taken_ = filled_ = 0;
  inputReported_ = false;
  return 0;
}

int PosixSerialPort::CloseDevice() {
  if (fd_ < 0) return linkerr::kPortNotAvailable;
  // Let the transmit queue drain first, within bounds, so that the last
  // bytes written reach the other side before the purge below throws away
  // what is still queued.
  for (int waited = 0; waited < kCloseDrainMs && TxCount() > 0; ++waited) SleepOneMs();
  Purge(0, 0);
  // On a pseudo-terminal nothing is in transit: what the output purge
  // would discard is what the other end has not read yet, such as the
  // closing "OO" of a ZMODEM session.
  if (!pseudoTerminal_) Purge(1, 0);
  Line(kLineDtr, 0);
  Line(kLineRts, 0);
  if (haveOriginal_) ::tcsetattr(fd_, TCSANOW, &original_);
  const int status = ::close(fd_);
  fd_ = -1;
  if (status != 0) return Fail(linkerr::kCloseFailed, errno);
  return 0;
}

int PosixSerialPort::ApplySettings() {
  if (fd_ < 0) return linkerr::kPortNotAvailable;
  if (::tcsetattr(fd_, TCSANOW, &settings_) != 0) return Fail(linkerr::kGeneral, errno);
  return 0;
}

int PosixSerialPort::Idle() {
  return Wait(1);
}

int PosixSerialPort::WaitInput(int milliseconds) {
  return Wait(std::max(milliseconds, 1));
}

int PosixSerialPort::Wait(int milliseconds) {
  // Input that is here already - taken from the driver, or announced by
  // the last wait and not read since - cannot end a wait: poll would
  // answer at once, every time, and a caller that waits for something
  // else (a pause, room in the transmit queue) would spin on it. Such a
  // wait is for room alone, or a plain millisecond's sleep.
  const bool inputHere = taken_ < filled_ || inputReported_;
  if (fd_ < 0 || (inputHere && !driverFull_)) {
    SleepOneMs();
    return 0;
  }
  // Waits for input, and for room in the driver when the last write found
  // it full: a caller waiting on silent equipment never keeps a core busy,
  // and a sender goes on as soon as the line takes more.
  pollfd wait{fd_, static_cast<short>((inputHere ? 0 : POLLIN) | (driverFull_ ? POLLOUT : 0)), 0};
  const int ready = ::poll(&wait, 1, milliseconds);
  noInputSeen_ = !inputHere && (ready == 0 || (ready > 0 && (wait.revents & POLLIN) == 0));
  if (ready > 0 && (wait.revents & POLLIN) != 0) inputReported_ = true;
  if (ready > 0 && (wait.revents & POLLOUT) != 0) driverFull_ = false;
  // On a slow line the bytes trickle in one by one, each waking the caller
  // for a system call or three: once reads keep bringing only a byte or
  // two, let a few more gather first. A fast line never qualifies, so
  // exchanges there keep their pace.
  if (ready > 0 && (wait.revents & POLLIN) != 0 && trickleReads_ >= kTrickleReadsToWait) {
    timespec gather{0, kTrickleGatherNs};
    nanosleep(&gather, nullptr);
  }
  // A hung-up or failed device answers poll at once, input or not, and a
  // read then brings nothing; waiting the millisecond anyway keeps a
  // caller's loop from spinning.
  const bool failed = (wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (ready > 0 && (failed || (wait.revents & (POLLIN | POLLOUT)) == 0)) SleepOneMs();
  return 0;
}

void PosixSerialPort::RefreshModemStatus() {
  int bits = 0;
  modemStatus_ = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) return;  // no modem lines (a pseudo-terminal)
  if (bits & TIOCM_CTS) modemStatus_ |= 0x10;
  if (bits & TIOCM_DSR) modemStatus_ |= 0x20;
  if (bits & TIOCM_RI) modemStatus_ |= 0x40;
  if (bits & TIOCM_CD) modemStatus_ |= 0x80;
}

void PosixSerialPort::CollectLineErrors() {
  if (fd_ < 0 || !haveCounters_) return;
  serial_icounter_struct counts{};
  if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0) {
    haveCounters_ = false;  // the driver keeps no counters (a pseudo-terminal)
    return;
  }
  const std::array<int, 5> now = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
  static constexpr unsigned kBits[] = {lineerr::kFraming, lineerr::kOverrun, lineerr::kParity, lineerr::kBreak,
                                       lineerr::kRxOverflow};
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != lastCounters_[i]) lineErrors_ |= kBits[i];
  }
  lastCounters_ = now;
}

int PosixSerialPort::TxCount() {
  int count = 0;
  if (fd_ < 0 || !CountsTxQueue() || ::ioctl(fd_, TIOCOUTQ, &count) != 0) return 0;
  return count;
}

int PosixSerialPort::ByteTimeUs() const {
  const int baud = BaudOf(cfgetospeed(&settings_));
  // Ten bits a byte at 8N1; eleven or twelve with parity or two stop bits
  // make the wait a little short, which only means one more look.
  return baud > 0 ? 10'000'000 / baud : 1000;
}

int PosixSerialPort::WaitForLine(int events, int timeoutMs) {
  const bool wantInput = (events & kWaitInput) != 0;
  const bool wantOutput = (events & kWaitOutput) != 0;
  if (wantInput && taken_ < filled_) return kWaitInput;
  timeoutMs = std::max(timeoutMs, 0);
  if (fd_ < 0) {
    SleepOneMs();
    return 0;
  }
  // The port's own bound on what is queued: full, the driver may well
  // say it has room, and poll would answer at once, every time. The wait
  // is then for the line to carry enough out.
  int boundWaitUs = -1;
  if (wantOutput && CountsTxQueue()) {
    const int over = TxCount() - (txQueue_ - kWriteGatherBytes);
    if (over > 0) boundWaitUs = std::min(over * ByteTimeUs(), kWriteGatherMaxMs * 1000);
  }
  short asked = wantInput ? POLLIN : 0;
  if (wantOutput && boundWaitUs < 0) asked |= POLLOUT;
  int waitMs = timeoutMs;
  if (boundWaitUs >= 0) waitMs = std::min(timeoutMs, (boundWaitUs + 999) / 1000);
  pollfd wait{fd_, asked, 0};
  const int polled = ::poll(&wait, 1, waitMs);
  if (polled < 0) return errno == EINTR ? 0 : Fail(linkerr::kGeneral, errno);
  int ready = 0;
  if ((wait.revents & POLLIN) != 0) ready |= kWaitInput;
  if ((wait.revents & POLLOUT) != 0) {
    ready |= kWaitOutput;
    const bool trickling = driverFull_ && smallWrite_;
    driverFull_ = false;
    if (trickling) {
      // Room for a few bytes at a time is all the driver has had: on a
      // slow line let it make room for a useful piece before the next
      // write. A fast line frees room in large pieces and is not held.
      const long gatherUs = std::min(kWriteGatherBytes * ByteTimeUs(), kWriteGatherMaxMs * 1000);
      if ((ready & kWaitInput) == 0 && gatherUs > 0) {
        timespec gather{0, std::min<long>(gatherUs, static_cast<long>(timeoutMs) * 1000) * 1000};
        nanosleep(&gather, nullptr);
      }
    }
  }
  if (boundWaitUs >= 0 && polled == 0 && waitMs < timeoutMs) ready |= kWaitOutput;
  // A hung-up device answers poll at once: wait the time anyway, bounded,
  // so that a caller's loop does not spin.
  if (polled > 0 && ready == 0) SleepOneMs();
  return ready & events;
}

LinkStatus PosixSerialPort::GetStatus(int /*what*/) {
  CollectLineErrors();
  LinkStatus status;
  int waiting = 0;
  if (fd_ >= 0) ::ioctl(fd_, FIONREAD, &waiting);
  status.rxCount = waiting + static_cast<int>(filled_ - taken_);
  status.rxSize = rxQueue_;
  status.txCount = TxCount();
  status.txSize = txQueue_;
  return status;
}

int PosixSerialPort::RxWaiting() {
  if (taken_ < filled_) return static_cast<int>(filled_ - taken_);
  int waiting = 0;
  if (fd_ >= 0) ::ioctl(fd_, FIONREAD, &waiting);
  return waiting;
}

int PosixSerialPort::SetBufferSizes(int rxSize, int xoffLimit, int txSize) {
  Purge(0, 0);
  Purge(1, 0);
  if (rxSize != 0) rxQueue_ = rxSize & 0xFFFF;
  if (txSize != 0) txQueue_ = txSize & 0xFFFF;
  xonLimit_ = rxQueue_ / 4;
  if (xoffLimit != 0) xoffLimit_ = xoffLimit;
  Purge(0, 0);
  Purge(1, 0);
  return ApplySettings();
}

int PosixSerialPort::SetFlowControl(int rxMethod, int txMethod) {
  settings_.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  settings_.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  switch (rxMethod) {
    case 0:
      break;
    case kLineXonXoff:
      settings_.c_iflag |= IXOFF;
      break;
    case kLineRts:
      settings_.c_cflag |= CRTSCTS;
      break;
    case kLineDtr:  // termios has no DTR handshake
    case kLineDsr:
      lastError_ = linkerr::kNotSupported;
      return linkerr::kNotSupported;
    default:
      lastError_ = linkerr::kRxFlowUnknown;
      return linkerr::kGeneral;
  }
  switch (txMethod) {
    case 0:
      break;
    case kLineXonXoff:
      settings_.c_iflag |= IXON;
      break;
    case kLineCts:
      settings_.c_cflag |= CRTSCTS;
      break;
    case kLineDsr:  // termios has no DSR output flow
    case kLineCd:
      lastError_ = linkerr::kNotSupported;
      return linkerr::kNotSupported;
    default:
      lastError_ = linkerr::kTxFlowUnknown;
      return linkerr::kTxFlowUnknown;
  }
  if (const int status = ApplySettings(); status != 0) return status;
  rxFlow_ = rxMethod;
  txFlow_ = txMethod;
  return 0;
}

int PosixSerialPort::GetFlowControl(int& rxMethod, int& txMethod) {
  rxMethod = rxFlow_;
  txMethod = txFlow_;
  return 0;
}

int PosixSerialPort::Break(int state) {
  if (state < 0) return breakState_;
  if (fd_ < 0 || ::ioctl(fd_, state == 1 ? TIOCSBRK : TIOCCBRK) != 0) {
    return Fail(linkerr::kBreakFailed, fd_ < 0 ? 0 : errno);
  }
  breakState_ = (state == 1 ? 1 : 0) & 0xFFFF;
  return breakState_;
}

int PosixSerialPort::Line(int id, int action) {
  if ((id == kLineDtr || id == kLineRts) && action != -1) {
    int& state = id == kLineDtr ? dtr_ : rts_;
    state = action != 0 ? 1 : 0;
    int bit = id == kLineDtr ? TIOCM_DTR : TIOCM_RTS;
    // A pseudo-terminal has no modem lines: the state is recorded all the same.
    if (fd_ >= 0) ::ioctl(fd_, state != 0 ? TIOCMBIS : TIOCMBIC, &bit);
  } else if (id == kLineBreak) {
    return Break(action);
  }
  switch (id) {
    case kLineDtr:
      return dtr_;
    case kLineRts:
      return rts_;
    case kLineCts:
      return (modemStatus_ & 0x10) != 0;
    case kLineDsr:
      return (modemStatus_ & 0x20) != 0;
    case kLineRi:
      return (modemStatus_ & 0x40) != 0;
    case kLineCd:
      return (modemStatus_ & 0x80) != 0;
    case kLine17:
    case kLine18:
    case kLine19:
    case kLine20:
      return 0;
    case kLineOverrun:
      return (lineErrors_ & lineerr::kOverrun) != 0;
    case kLineParityError:
      return (lineErrors_ & lineerr::kParity) != 0;
    case kLineFramingError:
      return (lineErrors_ & lineerr::kFraming) != 0;
    case kLineBreakDetected:
      return (lineErrors_ & lineerr::kBreak) != 0;
    case kLineRxOverflow:
      return (lineErrors_ & lineerr::kRxOverflow) != 0;
    default:
      return 2;
  }
}

int PosixSerialPort::SetLineParameters(int baud, char parity, int dataBits, int stopBits) {
  termios next = settings_;
  next.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSIZE | CSTOPB);
  switch (parity) {
    case 'N':
      break;
    case 'O':
      next.c_cflag |= PARENB | PARODD;
      break;
    case 'E':
      next.c_cflag |= PARENB;
      break;
    case 'M':
      next.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      next.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      lastError_ = linkerr::kBadParity;
      return linkerr::kBadParity;
  }
  // termios has character sizes 5 to 8 only; 4 data bits cannot be set.
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (dataBits < 5 || dataBits > 8) {
    lastError_ = linkerr::kBadDataBits;
    return linkerr::kBadDataBits;
  }
  next.c_cflag |= kSizes[dataBits - 5];
  if (stopBits != 1 && stopBits != 2) {
    lastError_ = linkerr::kBadStopBits;
    return linkerr::kBadStopBits;
  }
  // Two stop bits with five data bits are one and a half on the wire.
  if (stopBits == 2) next.c_cflag |= CSTOPB;
  speed_t speed{};
  if (!SpeedOf(baud, speed)) {
    lastError_ = linkerr::kBadBaud;
    return linkerr::kBadBaud;
  }
  cfsetispeed(&next, speed);
  cfsetospeed(&next, speed);
  const termios previous = settings_;
  settings_ = next;
  if (const int status = ApplySettings(); status != 0) {
    settings_ = previous;
    return status;
  }
  stop_ = stopBits == 1 ? Stop::One : dataBits == 5 ? Stop::OneAndHalf : Stop::Two;
  return 0;
}

void PosixSerialPort::GetLineParameters(int& baud, char& parity, int& dataBits, int& stopBits) {
  baud = BaudOf(cfgetospeed(&settings_));
  const tcflag_t c = settings_.c_cflag;
  if ((c & PARENB) == 0)
    parity = 'N';
  else if (c & CMSPAR)
    parity = (c & PARODD) ? 'M' : 'S';
  else
    parity = (c & PARODD) ? 'O' : 'E';
  switch (c & CSIZE) {
    case CS5:
      dataBits = 5;
      break;
    case CS6:
      dataBits = 6;
      break;
    case CS7:
      dataBits = 7;
      break;
    default:
      dataBits = 8;
      break;
  }
  stopBits = stop_ == Stop::Two ? 2 : 1;
}

int PosixSerialPort::GetLineSnapshot(std::span<std::uint8_t, 4> snapshot) {
  RefreshModemStatus();
  CollectLineErrors();
  const auto pack = [this](int a, int b, int c, int d) {
    const auto field = [this](int id) { return static_cast<unsigned>(Line(id, -1)) & 3u; };
    return static_cast<std::uint8_t>(field(a) | field(b) << 2 | field(c) << 4 | field(d) << 6);
  };
  snapshot[0] = pack(kLineDtr, kLineRts, kLineBreak, kLineDsr);
  snapshot[1] = pack(kLineCts, kLineRi, kLineCd, kLine20);
  snapshot[2] = pack(kLine19, kLine17, kLine18, kLineBreakDetected);
  snapshot[3] = pack(kLineParityError, kLineFramingError, kLineRxOverflow, kLineOverrun);
  lineErrors_ = 0;
  modemStatus_ = 0;
  return 0;
}

int PosixSerialPort::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    lastError_ = linkerr::kPortNotAvailable;
    return 0;
  }
  CollectLineErrors();
  // Only what fits into the transmit queue is handed on: a write never
  // waits for the line. Where the queue cannot be counted (a
  // pseudo-terminal) it counts as empty; the driver takes what it has
  // room for.
  const int room = std::max(0, txQueue_ - TxCount());
  const std::size_t amount = std::min(bytes.size(), static_cast<std::size_t>(room));
  int queued = 0;
  if (amount > 0) {
    const ssize_t put = ::write(fd_, bytes.data(), amount);
    if (put > 0) queued = static_cast<int>(put);
    if (put < 0 && errno != EAGAIN && errno != EINTR) SetSystemReason(std::strerror(errno));
    // The driver itself took less than asked: Idle then also waits for room.
    driverFull_ = static_cast<std::size_t>(queued) < amount;
    smallWrite_ = driverFull_ && queued < kWriteGatherBytes;
  }
  if (static_cast<std::size_t>(queued) < bytes.size()) lastError_ = linkerr::kShortWrite;
  return queued;
}

int PosixSerialPort::PutByte(std::uint8_t byte) {
  return Write(std::span<const std::uint8_t>(&byte, 1)) == 1 ? 0 : lastError_;
}

int PosixSerialPort::PutString(const std::string& text) {
  return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int PosixSerialPort::SendImmediate(std::uint8_t byte) {
  // termios cannot put a byte ahead of the queue; it goes out next, which
  // is as soon as the line allows.
  if (fd_ < 0) return linkerr::kGeneral;
  return ::write(fd_, &byte, 1) == 1 ? 0 : linkerr::kGeneral;
}

// Called only when every buffered byte has been taken.
int PosixSerialPort::Fill() {
  taken_ = filled_ = 0;
  if (fd_ < 0) return 0;
  inputReported_ = false;
  const auto size = static_cast<std::size_t>(std::max(rxQueue_, 256));
  if (buffer_.size() != size) buffer_.assign(size, 0);
  const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
  filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (got > 0) trickleReads_ = got <= kTrickleBytes ? trickleReads_ + 1 : 0;
  CollectLineErrors();
  return static_cast<int>(filled_);
}

int PosixSerialPort::GetByte() {
  if (taken_ == filled_) {
    // Idle has just seen that nothing came: no read needs asking again.
    if (std::exchange(noInputSeen_, false)) return linkerr::kNoByte;
    if (Fill() == 0) return linkerr::kNoByte;
  }
  return buffer_[taken_++];
}

int PosixSerialPort::Read(std::span<std::uint8_t> out) {
  if (taken_ == filled_) Fill();
  const std::size_t amount = std::min(out.size(), filled_ - taken_);
  std::memcpy(out.data(), buffer_.data() + taken_, amount);
  taken_ += amount;
  return static_cast<int>(amount);
}

std::span<const std::uint8_t> PosixSerialPort::Buffered() {
  if (taken_ == filled_ && !std::exchange(noInputSeen_, false)) Fill();
  return {buffer_.data() + taken_, filled_ - taken_};
}

void PosixSerialPort::Consume(std::size_t count) {
  taken_ += std::min(count, filled_ - taken_);
}

int PosixSerialPort::Sleep(int milliseconds) {
  if (milliseconds <= 0) return 0;
  timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  // A signal may end it early; the caller's clock tells what is left.
  nanosleep(&pause, nullptr);
  return 0;
}

int PosixSerialPort::Purge(int direction, int count) {
  if (direction != 0) {
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
    return 0;
  }
  if (count == 0) {
    taken_ = filled_ = 0;
    inputReported_ = false;
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    return 0;
  }
  for (int discarded = 0; discarded < count; ++discarded) {
    if (GetByte() < 0) return 0;  // none left
  }
  return linkerr::kGeneral;  // count reached: more may be waiting
}

void PosixSerialPort::DumpSettings(const std::function<void(const std::string&)>& line) {
  int baud = 0, dataBits = 0, stopBits = 0;
  char parity = 'N';
  GetLineParameters(baud, parity, dataBits, stopBits);
  const int parityValue = parity == 'O' ? 1 : parity == 'E' ? 2 : parity == 'M' ? 3 : parity == 'S' ? 4 : 0;
  const int stopValue = stop_ == Stop::One ? 0 : stop_ == Stop::OneAndHalf ? 1 : 2;
  const tcflag_t c = settings_.c_cflag;
  const tcflag_t i = settings_.c_iflag;
  const int hardware = (c & CRTSCTS) != 0;
  line(Printf("Port type: POSIX termios  BaudRate: %-6u  ByteSize: %1d  Parity: %1d", static_cast<unsigned>(baud),
              dataBits, parityValue));
  line(Printf("StopBits: %1d  fBinary: %1d  fRtsControl: %1d", stopValue, 1, hardware ? 2 : rts_));
  line(Printf("Parity: %1d  OutCtsFlow: %1d  OutDsrFlow: %1d  DtrControl: %1d  OutX: %1d  InX: %1d", (i & INPCK) != 0,
              hardware, 0, dtr_, (i & IXON) != 0, (i & IXOFF) != 0));
  line(Printf("Null: %1d  XonChar: %02x  XoffChar: %02x", 0, settings_.c_cc[VSTART], settings_.c_cc[VSTOP]));
  line(Printf("XonLim: %-5u XoffLim: %-5u EofChr: %02x  EvtChr: %02x", static_cast<unsigned>(xonLimit_),
              static_cast<unsigned>(xoffLimit_), 0, 0));
  const LinkStatus status = GetStatus(7);
  line(Printf("RX sz/ct: %5d/%-5d  TX sz/ct: %5d/%-5d  BLOCK SENT:%d  BLOCK RECEIVED:%d", status.rxSize, status.rxCount,
              status.txSize, status.txCount, status.flags & 1, (status.flags >> 1) & 1));
}

int PosixSerialPort::GetModemLine(int mask) {
  if (mask == 1) return dtr_;
  if (mask == 2) return rts_;
  RefreshModemStatus();
  int bits = 0;
  if (fd_ >= 0) ::ioctl(fd_, TIOCMGET, &bits);
  return (bits & mask) != 0 ? 1 : 0;
}

}  // namespace kestrova
