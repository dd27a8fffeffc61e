// Traces of a session's bytes: their text, the tracing port that writes
// them, and the scripted line that replays one as the far end.
#include "comlink/TracingLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comlink/LinkChannel.h"
#include "support/ScriptedLine.h"
#include "support/VirtualClock.h"

namespace kestrova {
namespace {

using test::Bytes;
using test::ScriptedLine;
using test::VirtualClock;

TEST(Trace, LinesReadBackAsTheyWereWritten) {
  const std::vector<TraceEntry> entries = {
      {0, true, {0x50, 0x43}}, {12, false, {0x00, 0xff, 0x0a}}, {4000000000ull, true, {}}};
  std::string text = "# a captured session\n\n";
  for (const TraceEntry& e : entries) text += FormatTraceEntry(e) + "\r\n";
  EXPECT_EQ(FormatTraceEntry(entries[1]), "12 < 00 ff 0a");
  const auto parsed = ParseTrace(text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, entries);
  // Upper-case digits are read too.
  EXPECT_EQ(ParseTrace("5 > AB")->front().bytes, Bytes{0xab});
}

TEST(Trace, AMalformedLineIsRefusedWithItsNumber) {
  for (const char* bad : {"x > 00", "12 = 00", "12 > 0", "12 > 0g", "12 > 001", "> 00"}) {
    std::size_t line = 0;
    EXPECT_FALSE(ParseTrace(std::string("1 > 00\n") + bad + "\n", &line).has_value()) << bad;
    EXPECT_EQ(line, 2u) << bad;
  }
}

TEST(TracingLink, WritesEveryByteBothWaysWithItsTime) {
  VirtualClock clock;
  clock.now = 100;
  ScriptedLine line(clock);
  std::vector<std::string> lines;
  TracingLink traced(
      line, [&](const std::string& l) { lines.push_back(l); }, clock);
  {
    LinkChannel channel(traced, clock);
    const Bytes request = {'P', 'C'};
    channel.Write(request);
    const Bytes reply = {1, 2, 3};
    line.Feed(reply, 105);
    line.Feed(Bytes{4}, 107);
    clock.now = 108;
    // Bytes read in one millisecond share a line; a later one starts the next.
    EXPECT_EQ(channel.GetChar(0), 1);
    EXPECT_EQ(channel.GetChar(0), 2);
    clock.now = 109;
    EXPECT_EQ(channel.GetChar(0), 3);
    EXPECT_EQ(channel.GetChar(0), 4);
    channel.Write(Bytes{'E'});
  }
  traced.Flush();
  EXPECT_EQ(lines, (std::vector<std::string>{"0 > 50 43", "8 < 01 02", "9 < 03 04", "9 > 45"}));
}

TEST(TracingLink, BytesTakenInRunsAreTracedOnceAsTheyAreTaken) {
  VirtualClock clock;
  ScriptedLine line(clock);
  std::vector<std::string> lines;
  TracingLink traced(
      line, [&](const std::string& l) { lines.push_back(l); }, clock);
  LinkChannel channel(traced, clock);
  line.Feed(Bytes{1, 2, 3, 4, 5}, 0);
  // Looking at the run takes nothing; what is taken is traced, once,
  // however often the run is looked at.
  EXPECT_EQ(channel.Buffered().size(), 5u);
  EXPECT_EQ(channel.Buffered().size(), 5u);
  channel.Consume(0);
  channel.Consume(2);
  clock.now = 3;
  EXPECT_EQ(channel.Buffered().front(), 3);
  channel.Consume(2);
  EXPECT_EQ(channel.GetChar(0), 5);
  EXPECT_EQ(channel.BytesReceived(), 5u);
  traced.Flush();
  EXPECT_EQ(lines, (std::vector<std::string>{"0 < 01 02", "3 < 03 04 05"}));
}

TEST(TracingLink, TheInnerPortsErrorShowsThroughOnce) {
  VirtualClock clock;
  ScriptedLine failed(clock, linkerr::kPortNotAvailable);
  TracingLink traced(failed, {}, clock);
  EXPECT_EQ(traced.LastError(), linkerr::kPortNotAvailable);
  LinkChannel channel(traced, clock);
  std::uint16_t bits = 0;
  EXPECT_EQ(channel.CheckLine(bits), linkerr::kPortNotAvailable);
  EXPECT_EQ(channel.CheckLine(bits), 0);
}

TEST(ScriptedLine, ReplaysARecordedFarEndAfterEachWrite) {
  // The far end greets at 5 ms, then answers each request 30 ms later.
  const auto trace = ParseTrace(
      "5 < 48 49\n"
      "100 > 31\n"
      "130 < 61\n"
      "131 < 62\n"
      "400 > 32\n"
      "430 < 63\n");
  ASSERT_TRUE(trace.has_value());
  VirtualClock clock;
  ScriptedLine line(clock);
  line.Replay(*trace);
  LinkChannel channel(line, clock);
  EXPECT_EQ(channel.GetChar(100), 'H');
  EXPECT_EQ(clock.now, 5u);
  EXPECT_EQ(channel.GetChar(0), 'I');
  // Nothing more until a request goes out, however long we wait.
  EXPECT_EQ(channel.GetChar(1000), linkerr::kNoByte);
  clock.now = 2000;
  channel.Write(Bytes{'1'});
  EXPECT_EQ(channel.GetChar(100), 'a');
  EXPECT_EQ(clock.now, 2030u);
  EXPECT_EQ(channel.GetChar(100), 'b');
  EXPECT_EQ(clock.now, 2031u);
  EXPECT_EQ(line.RepliesLeft(), 1u);
  channel.Write(Bytes{'2'});
  EXPECT_EQ(channel.GetChar(100), 'c');
  // A write the trace has no reply for gets none.
  channel.Write(Bytes{'3'});
  EXPECT_EQ(channel.GetChar(1000), linkerr::kNoByte);
  EXPECT_EQ(line.writes, (std::vector<Bytes>{{'1'}, {'2'}, {'3'}}));
}

}  // namespace
}  // namespace kestrova
