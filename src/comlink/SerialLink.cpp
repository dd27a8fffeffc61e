/*
 * Gives a serial port its base behaviour, together with the text for each error code and the
 * register that keeps one port from being held twice. A port class overrides the operations it
 * supports; a call that falls through to a base body here ends in LibraryError, which shows a
 * message and exits the process. WaitForLine is different: it is a working default built on the
 * virtual Idle and RxWaiting. The register and the prompts pointer are shared by the whole
 * process.
 */
#include "comlink/SerialLink.h"

#include <cstdlib>
#include <map>

#include "platform/Printf.h"
#include "platform/StreamPrompts.h"

namespace kestrova {
namespace {

Prompts* libraryErrorPrompts = nullptr;

// Being local to the function, the map is built on the first call, so it is ready even when a port
// is acquired during static initialisation.
std::map<std::string, int>& Registry() {
  static std::map<std::string, int> registry;
  return registry;
}

}  // namespace

std::string LinkErrorText(int code) {
  switch (code) {
    case 0:
      return "no error";
    case linkerr::kGeneral:
      return "the serial port failed";
    case linkerr::kNoByte:
      return "no byte arrived in time";
    case linkerr::kNotSupported:
      return "not supported by this port";
    case linkerr::kShortWrite:
      return "the transmit queue took fewer bytes than sent";
    case linkerr::kBreakFailed:
      return "the break state could not be changed";
    case linkerr::kPortNotAvailable:
      return "the port is not available";
    case linkerr::kCloseFailed:
      return "the port could not be closed";
    case linkerr::kRxFlowUnknown:
      return "unknown receive flow control";
    case linkerr::kTxFlowUnknown:
      return "unknown transmit flow control";
    case linkerr::kOutOfMemory:
      return "out of memory";
    case linkerr::kPortInUse:
      return "the port is already in use by this program";
    case linkerr::kBadBaud:
      return "illegal baud rate";
    case linkerr::kBadParity:
      return "unknown parity";
    case linkerr::kBadStopBits:
      return "stop bits must be 1 or 2";
    case linkerr::kBadDataBits:
      return "data bits must be 4 to 8";
    default:
      return "serial link error " + std::to_string(code);
  }
}

// Indexing creates a missing key with count 0, so the first caller sees 0, sets 1 and gets true. A
// second call with the same key finds 1 and gets false, with the entry unchanged.
bool portregistry::Acquire(const std::string& key) {
  int& count = Registry()[key];
  if (count != 0) return false;
  count = 1;
  return true;
}

// Erasing an absent key does nothing. The holder is not checked, so only code whose Acquire
// returned true may call this, or another port loses its claim.
void portregistry::Release(const std::string& key) {
  Registry().erase(key);
}

SerialLink::~SerialLink() = default;

// The pointer is kept, not owned: the prompts must outlive their use here. Passing nullptr brings
// back the stderr fallback.
void SerialLink::SetLibraryErrorPrompts(Prompts* prompts) {
  libraryErrorPrompts = prompts;
}

// Never returning is what lets the int operations below have no return statement.
void SerialLink::LibraryError(const char* module, int line) {
  StreamPrompts fallback(stderr);
  Prompts& prompts = libraryErrorPrompts != nullptr ? *libraryErrorPrompts : fallback;
  prompts.Message(Printf("Pure Virtual function called @%s,%d\nUnable to continue execution", module, line),
                  "Library Error", PromptIcon::Stop);
  std::exit(1);
}

// Idle runs first so that a port can take in bytes before they are counted; its negative code is
// passed on. Output is reported ready without a check: events 3 with nothing received gives 2.
int SerialLink::WaitForLine(int events, int /*timeoutMs*/) {
  if (const int idle = Idle(); idle < 0) return idle;
  int ready = 0;
  if ((events & kWaitInput) != 0 && RxWaiting() > 0) ready |= kWaitInput;
  if ((events & kWaitOutput) != 0) ready |= kWaitOutput;
  return ready;
}

// Each unimplemented operation names its own line, so that the message
// tells which one was missing.
int SerialLink::Idle() {
  LibraryError("COMLINK", 1);
}
void SerialLink::RefreshModemStatus() {
  LibraryError("COMLINK", 2);
}
void SerialLink::Setup() {
  LibraryError("COMLINK", 3);
}
int SerialLink::OpenDevice() {
  LibraryError("COMLINK", 4);
}
int SerialLink::CloseDevice() {
  LibraryError("COMLINK", 5);
}
LinkStatus SerialLink::GetStatus(int) {
  LibraryError("COMLINK", 6);
}
int SerialLink::SetBufferSizes(int, int, int) {
  LibraryError("COMLINK", 7);
}
int SerialLink::SetFlowControl(int, int) {
  LibraryError("COMLINK", 8);
}
int SerialLink::GetFlowControl(int&, int&) {
  LibraryError("COMLINK", 9);
}
int SerialLink::Break(int) {
  LibraryError("COMLINK", 10);
}
int SerialLink::Line(int, int) {
  LibraryError("COMLINK", 11);
}
int SerialLink::SetLineParameters(int, char, int, int) {
  LibraryError("COMLINK", 12);
}
void SerialLink::GetLineParameters(int&, char&, int&, int&) {
  LibraryError("COMLINK", 13);
}
int SerialLink::GetLineSnapshot(std::span<std::uint8_t, 4>) {
  LibraryError("COMLINK", 14);
}
int SerialLink::PutByte(std::uint8_t) {
  LibraryError("COMLINK", 15);
}
int SerialLink::PutString(const std::string&) {
  LibraryError("COMLINK", 16);
}
int SerialLink::Write(std::span<const std::uint8_t>) {
  LibraryError("COMLINK", 17);
}
int SerialLink::SendImmediate(std::uint8_t) {
  LibraryError("COMLINK", 18);
}
int SerialLink::GetByte() {
  LibraryError("COMLINK", 19);
}
int SerialLink::Read(std::span<std::uint8_t>) {
  LibraryError("COMLINK", 20);
}
int SerialLink::Purge(int, int) {
  LibraryError("COMLINK", 21);
}
void SerialLink::DumpSettings(const std::function<void(const std::string&)>&) {
  LibraryError("COMLINK", 22);
}

}  // namespace kestrova
