/*
 * Wraps another serial port, forwards each call to it and turns the bytes that pass into text
 * lines for the sink; it also reads such text back into entries. Sent bytes are written out at
 * once, while received bytes gather in pending_ until the millisecond changes, the line is full,
 * something is sent, the device is closed or the object is destroyed. After forwarding, calls go
 * through Pass or TakeError, which move the inner port's error into this one. Bytes are recorded
 * only when the inner port reports that it took or delivered them.
 */
#include "comlink/TracingLink.h"

#include <charconv>

namespace kestrova {
namespace {

constexpr std::size_t kBytesPerLine = 32;
constexpr char kHex[] = "0123456789abcdef";

// Dropping '\r' lets text with CRLF line ends parse. The result is a view into the caller's text,
// which must stay alive.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "MS DIR HH HH ...": false when the line is not of that form.
bool ParseLine(std::string_view line, TraceEntry& entry) {
  std::size_t pos = 0;
  // The target is unsigned, so a minus sign is refused, as is a number too large for 64 bits.
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), entry.atMs);
  if (error != std::errc() || end == line.data()) return false;
  pos = static_cast<std::size_t>(end - line.data());
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size() || (line[pos] != '>' && line[pos] != '<')) return false;
  entry.sent = line[pos] == '>';
  ++pos;
  entry.bytes.clear();
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    // A lone digit at the end is half a byte, and this check also keeps the read of pos + 1 inside
    // the line.
    if (pos + 1 >= line.size()) return false;
    const int high = HexValue(line[pos]);
    const int low = HexValue(line[pos + 1]);
    // Each pair must be followed by a space or the end of the line, so "50 43" is accepted and
    // "5043" is not.
    if (high < 0 || low < 0 || (pos + 2 < line.size() && line[pos + 2] != ' ')) return false;
    // For "5a" the digits are 5 and 10, giving 5 * 16 + 10 = 90.
    entry.bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    pos += 2;
  }
  return true;
}

}  // namespace

std::string FormatTraceEntry(const TraceEntry& entry) {
  std::string line = std::to_string(entry.atMs) + (entry.sent ? " >" : " <");
  for (const std::uint8_t byte : entry.bytes) {
    line += ' ';
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
  }
  return line;
}

// Lines count from 1, with blank and comment lines included, so badLine matches what an editor
// shows. It is left untouched on success, and one bad line discards all entries read before it.
std::optional<std::vector<TraceEntry>> ParseTrace(std::string_view text, std::size_t* badLine) {
  std::vector<TraceEntry> entries;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, newline));
    // A last line without a newline ends the loop by leaving the text empty; npos + 1 would wrap
    // to 0 and read the same line for ever.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    TraceEntry entry;
    if (!ParseLine(line, entry)) {
      if (badLine != nullptr) *badLine = number;
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

TracingLink::TracingLink(SerialLink& inner, Sink sink, const TickClock& clock)
    : SerialLink(inner.PortNumber()), inner_(inner), sink_(std::move(sink)), clock_(clock), start_(clock.NowMs()) {
  // Takes over an error the inner port already had, so that it shows here from the start.
  TakeError();
}

// The port is bound by reference before ownership moves into owned_. Moving the pointer does not
// move the port, so inner_ stays valid.
TracingLink::TracingLink(std::unique_ptr<SerialLink> inner, Sink sink, const TickClock& clock)
    : TracingLink(*inner, std::move(sink), clock) {
  owned_ = std::move(inner);
}

TracingLink::~TracingLink() {
  Flush();
}

// An inner error of 0 leaves lastError_ alone, so a failure stays visible through later successful
// calls until the caller resets it. Clearing the inner code keeps the same failure from being
// taken twice.
void TracingLink::TakeError() {
  if (inner_.LastError() == 0) return;
  lastError_ = inner_.LastError();
  SetSystemReason(inner_.SystemReason());
  inner_.SetLastError(0);
}

void TracingLink::Flush() {
  if (pending_.bytes.empty()) return;
  if (sink_) sink_(FormatTraceEntry(pending_));
  // Cleared even without a sink, so the buffer cannot grow past one line.
  pending_.bytes.clear();
}

void TracingLink::Sent(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // Received bytes still gathered came before this write, so they go out first to keep the trace
  // in order.
  Flush();
  if (sink_) sink_(FormatTraceEntry({clock_.NowMs() - start_, true, {bytes.begin(), bytes.end()}}));
}

// The clock is read once per call, so a run of bytes shares one time. A run of 40 arriving with
// nothing pending gives a line of 32 and leaves 8 pending.
void TracingLink::Received(std::span<const std::uint8_t> bytes) {
  const std::uint64_t at = clock_.NowMs() - start_;
  for (const std::uint8_t byte : bytes) {
    if (!pending_.bytes.empty() && (pending_.atMs != at || pending_.bytes.size() >= kBytesPerLine)) Flush();
    if (pending_.bytes.empty()) {
      pending_.atMs = at;
      pending_.sent = false;
    }
    pending_.bytes.push_back(byte);
  }
}

int TracingLink::Idle() {
  return Pass(inner_.Idle());
}
void TracingLink::RefreshModemStatus() {
  inner_.RefreshModemStatus();
  TakeError();
}
void TracingLink::Setup() {
  inner_.Setup();
  TakeError();
}
int TracingLink::OpenDevice() {
  return Pass(inner_.OpenDevice());
}
int TracingLink::CloseDevice() {
  Flush();
  return Pass(inner_.CloseDevice());
}
LinkStatus TracingLink::GetStatus(int what) {
  return Pass(inner_.GetStatus(what));
}
int TracingLink::RxWaiting() {
  return Pass(inner_.RxWaiting());
}
int TracingLink::WaitForLine(int events, int timeoutMs) {
  return Pass(inner_.WaitForLine(events, timeoutMs));
}
int TracingLink::SetBufferSizes(int rxSize, int xoffLimit, int txSize) {
  return Pass(inner_.SetBufferSizes(rxSize, xoffLimit, txSize));
}
int TracingLink::SetFlowControl(int rxMethod, int txMethod) {
  return Pass(inner_.SetFlowControl(rxMethod, txMethod));
}
int TracingLink::GetFlowControl(int& rxMethod, int& txMethod) {
  return Pass(inner_.GetFlowControl(rxMethod, txMethod));
}
int TracingLink::Break(int state) {
  return Pass(inner_.Break(state));
}
int TracingLink::Line(int id, int action) {
  return Pass(inner_.Line(id, action));
}
int TracingLink::SetLineParameters(int baud, char parity, int dataBits, int stopBits) {
  return Pass(inner_.SetLineParameters(baud, parity, dataBits, stopBits));
}
void TracingLink::GetLineParameters(int& baud, char& parity, int& dataBits, int& stopBits) {
  inner_.GetLineParameters(baud, parity, dataBits, stopBits);
  TakeError();
}
int TracingLink::GetLineSnapshot(std::span<std::uint8_t, 4> snapshot) {
  return Pass(inner_.GetLineSnapshot(snapshot));
}
int TracingLink::PutByte(std::uint8_t byte) {
  const int result = inner_.PutByte(byte);
  // Here 0 means success, unlike PutString and Write, whose results are byte counts.
  if (result == 0) Sent(std::span<const std::uint8_t>(&byte, 1));
  return Pass(result);
}
int TracingLink::PutString(const std::string& text) {
  const int put = inner_.PutString(text);
  if (put > 0) {
    Sent(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       std::min(text.size(), static_cast<std::size_t>(put))));
  }
  return Pass(put);
}
int TracingLink::Write(std::span<const std::uint8_t> bytes) {
  const int written = inner_.Write(bytes);
  // A partial write is traced only as far as it got: 10 bytes given and 6 taken records the first
  // 6. The min keeps the view inside the caller's buffer.
  if (written > 0) Sent(bytes.first(std::min(bytes.size(), static_cast<std::size_t>(written))));
  return Pass(written);
}
int TracingLink::SendImmediate(std::uint8_t byte) {
  const int result = inner_.SendImmediate(byte);
  if (result == 0) Sent(std::span<const std::uint8_t>(&byte, 1));
  return Pass(result);
}
int TracingLink::GetByte() {
  const int byte = inner_.GetByte();
  // Negative results are codes, not data, and leave no mark in the trace.
  if (byte >= 0) {
    const auto value = static_cast<std::uint8_t>(byte);
    Received(std::span<const std::uint8_t>(&value, 1));
  }
  return Pass(byte);
}
int TracingLink::Read(std::span<std::uint8_t> buffer) {
  const int got = inner_.Read(buffer);
  if (got > 0) Received(buffer.first(std::min(buffer.size(), static_cast<std::size_t>(got))));
  return Pass(got);
}
int TracingLink::Purge(int direction, int count) {
  // What an input purge throws away is never seen by the protocol, so it
  // is not in the trace either.
  return Pass(inner_.Purge(direction, count));
}
void TracingLink::DumpSettings(const std::function<void(const std::string&)>& line) {
  inner_.DumpSettings(line);
  TakeError();
}
int TracingLink::Hold() {
  return Pass(inner_.Hold());
}
int TracingLink::Release() {
  return Pass(inner_.Release());
}

// Only a look at the bytes, so nothing is recorded here; Consume does that.
std::span<const std::uint8_t> TracingLink::Buffered() {
  return Pass(inner_.Buffered());
}
void TracingLink::Consume(std::size_t count) {
  // The bytes are in the trace when the protocol takes them, as with
  // GetByte; a view asked for again shows the same bytes without a read.
  if (count == 0) return;
  // The view must be copied into the trace before the inner Consume, since it lasts only until the
  // next call on the port.
  const std::span<const std::uint8_t> run = inner_.Buffered();
  Received(run.first(std::min(count, run.size())));
  inner_.Consume(count);
  TakeError();
}
// Forwarded so that the inner port's own way of sleeping is used, not the base's single Idle.
int TracingLink::Sleep(int milliseconds) {
  return Pass(inner_.Sleep(milliseconds));
}
int TracingLink::WaitInput(int milliseconds) {
  return Pass(inner_.WaitInput(milliseconds));
}

}  // namespace kestrova
