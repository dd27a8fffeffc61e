// The file-level sender against a model receiver on the virtual clock.
// What the sender puts on the line is decoded here from the protocol's
// own rules (escapes, both CRCs bit by bit), independently of the
// program's encoders; the model answers each frame the way a receiver
// does, a couple of milliseconds later.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "ZmodemTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::B;
using test::Bytes;
using test::operator+;
using test::Side;

constexpr int kZrqinit = 0, kZrinit = 1, kZack = 3, kZfile = 4, kZskip = 5, kZfin = 8, kZrpos = 9, kZdata = 10,
              kZeof = 11;
constexpr std::uint8_t kCrce = 'h', kCrcg = 'i', kCrcq = 'j', kCrcw = 'k';

// One thing the sender sent.
struct Event {
  enum Kind { kHeader, kSubpacket, kOver, kCancel } kind = kHeader;
  char encoding = 0;  // headers: 'A', 'B' (hex) or 'C'; subpackets: their frame's
  int type = -1;
  long position = 0;  // the header data read as a position
  std::array<std::uint8_t, 4> data{};
  Bytes payload;
  std::uint8_t end = 0;
  bool stray = false;  // a subpacket outside any frame
};

// Decodes the sender's bytes as they come.
class Decoder {
 public:
  // The events completed by what has been sent so far.
  std::vector<Event> Take(const Bytes& sent) {
    std::vector<Event> out;
    for (;;) {
      // A frame cut short by a ZRPOS or a failure is followed by a header
      // or a cancel: neither can start a subpacket, since a pad followed by
      // ZDLE and 'A'...'C', and ZDLE ZDLE, are no escapes.
      if (inData_ && FrameBreak(sent, at_)) inData_ = false;
      std::size_t i = at_;
      std::optional<Event> event = inData_ ? Subpacket(sent, i) : TopLevel(sent, i);
      if (!event) break;
      at_ = i;
      if (event->kind == Event::kHeader && event->encoding != 'B' && (event->type == kZdata || event->type == kZfile)) {
        inData_ = true;
        dataEncoding_ = event->encoding;
      }
      if (event->kind == Event::kSubpacket && (event->end == kCrce || event->end == kCrcw)) inData_ = false;
      if (event->kind != Event::kHeader || event->type >= 0) out.push_back(*event);
    }
    return out;
  }
  bool Failed() const { return failed_; }

 private:
  // One byte after escapes: the value, 0x100 | code for a frame end, or
  // nothing when it has not all come.
  static std::optional<int> Unescaped(const Bytes& s, std::size_t& i) {
    if (i >= s.size()) return std::nullopt;
    if (s[i] != 0x18) return s[i++];
    if (i + 1 >= s.size()) return std::nullopt;
    const std::uint8_t c = s[i + 1];
    i += 2;
    if (c >= 'h' && c <= 'k') return 0x100 | c;
    if (c == 'l') return 0x7F;
    if (c == 'm') return 0xFF;
    return c ^ 0x40;
  }
  static bool ReadPlain(const Bytes& s, std::size_t& i, std::size_t n, Bytes& out) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto v = Unescaped(s, i);
      if (!v) return false;
      out.push_back(static_cast<std::uint8_t>(*v));
    }
    return true;
  }
  static bool FrameBreak(const Bytes& s, std::size_t i) {
    if (s.size() - i < 3) return false;
    if (s[i] == 0x18 && s[i + 1] == 0x18) return true;
    if (s[i] != '*') return false;
    if (s[i + 1] == 0x18) return s[i + 2] == 'A' || s[i + 2] == 'C';
    return s[i + 1] == '*' && s[i + 2] == 0x18;
  }
  void Fail(const std::string& what) {
    ADD_FAILURE() << what;
    failed_ = true;
  }
  static Event HeaderOf(char encoding, const Bytes& five) {
    Event e;
    e.kind = Event::kHeader;
    e.encoding = encoding;
    e.type = five[0];
    for (std::size_t k = 0; k < 4; ++k) e.data[k] = five[k + 1];
    e.position = e.data[0] | e.data[1] << 8 | e.data[2] << 16 | static_cast<long>(e.data[3]) << 24;
    return e;
  }

  std::optional<Event> TopLevel(const Bytes& s, std::size_t& i) {
    if (failed_ || i >= s.size()) return std::nullopt;
    const std::uint8_t c = s[i];
    if (c == 0x11) {  // an XON between frames
      ++i;
      Event skip;
      skip.type = -1;
      return skip;
    }
    if (c == 'O') {
      ++i;
      Event over;
      over.kind = Event::kOver;
      return over;
    }
    if (c == 0x18 && i + 1 < s.size() && s[i + 1] >= 'h' && s[i + 1] <= 'k') {
      // An empty subpacket outside any frame: the sender's way of ending
      // a frame it had already ended; a receiver skips it as garbage.
      std::optional<Event> stray = Subpacket(s, i);
      if (stray) stray->stray = true;
      return stray;
    }
    if (c == 0x18) {
      const Bytes cancel = Bytes(10, 0x18) + Bytes(10, 0x08);
      if (s.size() - i < cancel.size()) return std::nullopt;
      if (!std::equal(cancel.begin(), cancel.end(), s.begin() + static_cast<long>(i))) {
        Fail("a CAN that is no cancel sequence");
        return std::nullopt;
      }
      i += cancel.size();
      Event e;
      e.kind = Event::kCancel;
      return e;
    }
    if (c != '*') {
      Fail("garbage between frames: byte " + std::to_string(c));
      return std::nullopt;
    }
    if (s.size() - i < 4) return std::nullopt;
    if (s[i + 1] == '*' && s[i + 2] == 0x18 && s[i + 3] == 'B') {
      if (s.size() - i < 4 + 14 + 2) return std::nullopt;
      Bytes seven;
      for (std::size_t k = 0; k < 7; ++k) {
        const auto digit = [](std::uint8_t d) { return d <= '9' ? d - '0' : d - 'a' + 10; };
        seven.push_back(static_cast<std::uint8_t>(digit(s[i + 4 + 2 * k]) * 16 + digit(s[i + 5 + 2 * k])));
      }
      if (test::BitCrc16(seven) != 0) Fail("hex header with a bad CRC");
      if (s[i + 18] != '\r' || s[i + 19] != '\n') Fail("hex header without CR LF");
      i += 20;
      return HeaderOf('B', Bytes(seven.begin(), seven.begin() + 5));
    }
    if (s[i + 1] == 0x18 && (s[i + 2] == 'A' || s[i + 2] == 'C')) {
      const char encoding = static_cast<char>(s[i + 2]);
      std::size_t j = i + 3;
      Bytes bytes;
      if (!ReadPlain(s, j, encoding == 'C' ? 9 : 7, bytes)) return std::nullopt;
      const Bytes five(bytes.begin(), bytes.begin() + 5);
      if (encoding == 'C') {
        const std::uint32_t crc = ~test::BitCrc32(five);
        if (test::Crc32Bytes(crc) != Bytes(bytes.begin() + 5, bytes.end())) Fail("binary header with a bad CRC-32");
      } else if (test::Crc16Bytes(test::BitCrc16(five)) != Bytes(bytes.begin() + 5, bytes.end())) {
        Fail("binary header with a bad CRC-16");
      }
      i = j;
      return HeaderOf(encoding, five);
    }
    Fail("a pad that starts no header");
    return std::nullopt;
  }

  std::optional<Event> Subpacket(const Bytes& s, std::size_t& i) {
    if (failed_) return std::nullopt;
    Event e;
    e.kind = Event::kSubpacket;
    e.encoding = dataEncoding_;
    for (;;) {
      const auto v = Unescaped(s, i);
      if (!v) return std::nullopt;
      if (*v >= 0x100) {
        e.end = static_cast<std::uint8_t>(*v & 0xFF);
        break;
      }
      e.payload.push_back(static_cast<std::uint8_t>(*v));
    }
    Bytes check;
    if (!ReadPlain(s, i, dataEncoding_ == 'C' ? 4 : 2, check)) return std::nullopt;
    const Bytes covered = e.payload + Bytes{e.end};
    const Bytes expected =
        dataEncoding_ == 'C' ? test::Crc32Bytes(~test::BitCrc32(covered)) : test::Crc16Bytes(test::BitCrc16(covered));
    if (check != expected) Fail("subpacket with a bad check");
    if (e.end == kCrcw) {
      if (i >= s.size()) return std::nullopt;
      if (s[i] != 0x11) Fail("no XON after ZCRCW");
      ++i;
    }
    return e;
  }

  std::size_t at_ = 0;
  bool inData_ = false;
  char dataEncoding_ = 0;
  bool failed_ = false;
};

// A receiver as the protocol describes one, with a few ways to misbehave.
struct ModelReceiver {
  int flags = 0x23;  // full duplex, overlapped disk I/O, CRC-32
  int bufferSize = 0;
  std::set<std::string> skip;   // names answered with ZSKIP
  long rewindAt = -1;           // once data passes here: ZRPOS back to it
  bool rewindAfterEof = false;  // answers the first ZEOF with ZRPOS to the middle
  int dropAck = -1;             // this ZACK (counted from 0) is never sent
  int dropAcks = 1;             // nor the ones after it, this many in all
  bool silentInData = false;    // no ZACK ever
  bool zrinitInData = false;    // answers the first ZCRCQ with ZRINIT
  // A line with faults too close together for long subpackets: one with
  // more than `loseAbove` data bytes (-1: none) never arrives whole while
  // the file is below `badUntil`; the receiver asks for it again.
  long loseAbove = -1;
  long badUntil = 1L << 30;
  int loseOffers = 0;           // offers lost; the receiver asks again 3 s later
  bool echoAfterOffer = false;  // a ZRINIT just after the offer, before the ZRPOS

  std::map<std::string, Bytes> files;
  std::vector<std::string> offers;  // the offer subpackets as text
  std::vector<Event> events;        // everything the sender sent
};

class ZmodemSender : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(temp_.path());
    tx_.port.onWrite = [this](const Bytes&) { Answer(); };
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  void Local(const std::string& name, const Bytes& bytes, long time = 1600000000) {
    if (const auto parent = std::filesystem::path(name).parent_path(); !parent.empty()) {
      std::filesystem::create_directories(temp_.File(parent));
    }
    temp_.Write(name, bytes);
    const timeval times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimes(temp_.File(name).c_str(), times), 0);
  }

  int Send(const std::string& list) { return tx_.z.Send(list); }

  void Reply(int type, long position) {
    const auto p = static_cast<std::uint32_t>(position);
    Reply(type, {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p >> 16),
                 static_cast<std::uint8_t>(p >> 24)});
  }
  void Reply(int type, const ZmodemTransfer::HeaderData& data) {
    encoder_.z.SendHexHeader(type, data);
    tx_.port.Feed(encoder_.port.sent, tx_.clock.now + 2);
    encoder_.port.sent.clear();
  }

  // The model's side of the conversation.
  void Answer() {
    ModelReceiver& m = rx;
    for (const Event& e : decoder_.Take(tx_.port.sent)) {
      m.events.push_back(e);
      if (e.kind == Event::kHeader) {
        switch (e.type) {
          case kZrqinit:
            Reply(kZrinit, {static_cast<std::uint8_t>(m.bufferSize), static_cast<std::uint8_t>(m.bufferSize >> 8), 0,
                            static_cast<std::uint8_t>(m.flags)});
            break;
          case kZfile:
            inOffer_ = true;
            break;
          case kZdata:
            // Data from before a ZRPOS is not taken.
            taking_ = e.position == position_;
            break;
          case kZeof:
            if (e.position != position_) break;
            if (m.rewindAfterEof && !rewound_) {
              rewound_ = true;
              position_ /= 2;
              m.files[name_].resize(static_cast<std::size_t>(position_));
              Reply(kZrpos, position_);
            } else {
              Reply(kZrinit, {0, 0, 0, static_cast<std::uint8_t>(m.flags)});
            }
            break;
          case kZfin:
            Reply(kZfin, 0);
            break;
          default:
            break;
        }
        continue;
      }
      if (e.kind != Event::kSubpacket || e.stray) continue;
      if (inOffer_) {
        inOffer_ = false;
        m.offers.emplace_back(e.payload.begin(), e.payload.end());
        if (m.loseOffers > 0) {
          --m.loseOffers;
          const Bytes saved = encoder_.port.sent;
          encoder_.z.SendHexHeader(kZrinit, {0, 0, 0, static_cast<std::uint8_t>(m.flags)});
          tx_.port.Feed(encoder_.port.sent, tx_.clock.now + 3000);
          encoder_.port.sent = saved;
          continue;
        }
        if (m.echoAfterOffer) Reply(kZrinit, {0, 0, 0, static_cast<std::uint8_t>(m.flags)});
        name_ = std::string(reinterpret_cast<const char*>(e.payload.data()));
        if (m.skip.count(name_) != 0) {
          Reply(kZskip, 0);
          continue;
        }
        m.files[name_].clear();
        position_ = 0;
        Reply(kZrpos, 0);
        continue;
      }
      if (!taking_) continue;
      if (m.loseAbove >= 0 && static_cast<long>(e.payload.size()) > m.loseAbove && position_ < m.badUntil) {
        taking_ = false;
        Reply(kZrpos, position_);
        continue;
      }
      Bytes& file = m.files[name_];
      file.insert(file.end(), e.payload.begin(), e.payload.end());
      position_ += static_cast<long>(e.payload.size());
      if (m.rewindAt >= 0 && !rewound_ && position_ > m.rewindAt) {
        rewound_ = true;
        position_ = m.rewindAt;
        file.resize(static_cast<std::size_t>(position_));
        taking_ = false;
        Reply(kZrpos, position_);
        continue;
      }
      if (e.end == kCrcq || e.end == kCrcw) {
        if (m.zrinitInData) {
          Reply(kZrinit, {0, 0, 0, static_cast<std::uint8_t>(m.flags)});
          continue;
        }
        const int ack = acks_++;
        const bool dropped = m.dropAck >= 0 && ack >= m.dropAck && ack < m.dropAck + m.dropAcks;
        if (!m.silentInData && !dropped) Reply(kZack, position_);
      }
    }
  }

  // The end codes of the data subpackets, with a '|' before each ZDATA.
  std::string DataShape() const {
    std::string out;
    bool data = false;
    for (const Event& e : rx.events) {
      if (e.kind == Event::kHeader) {
        data = e.type == kZdata;
        if (data) out += '|';
      } else if (e.kind == Event::kSubpacket && data && !e.stray) {
        out += static_cast<char>(e.end);
      }
    }
    return out;
  }
  std::vector<std::size_t> DataLengths() const {
    std::vector<std::size_t> out;
    bool data = false;
    for (const Event& e : rx.events) {
      if (e.kind == Event::kHeader) data = e.type == kZdata;
      if (e.kind == Event::kSubpacket && data && !e.stray) out.push_back(e.payload.size());
    }
    return out;
  }
  bool Cancelled() const {
    return std::any_of(rx.events.begin(), rx.events.end(), [](const Event& e) { return e.kind == Event::kCancel; });
  }

  ModelReceiver rx;
  test::TempDir temp_;
  Side tx_;
  Side encoder_;

 private:
  Decoder decoder_;
  std::filesystem::path previous_;
  test::ScopedTimeZone zone_{"UTC"};
  bool inOffer_ = false;
  bool taking_ = false;
  bool rewound_ = false;
  int acks_ = 0;
  long position_ = 0;
  std::string name_;
};

Bytes Pattern(std::size_t n) {
  Bytes out(n);
  // Every byte value, the escaped ones among them.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return out;
}

// How the receiver's capabilities shape the data frames of a 5000-byte
// file: 1024-byte subpackets, and where frames end.
struct ShapeCase {
  const char* what;
  int flags;
  int bufferSize;
  const char* shape;
  std::vector<std::size_t> lengths;
};

class ZmodemSenderShape : public ZmodemSender, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ZmodemSenderShape, FramesFollowTheReceiversCapabilities) {
  const ShapeCase& c = GetParam();
  rx.flags = c.flags;
  rx.bufferSize = c.bufferSize;
  const Bytes file = Pattern(5000);
  Local("data.bin", file);
  EXPECT_EQ(Send("data.bin"), 0) << c.what;
  EXPECT_EQ(rx.files["data.bin"], file) << c.what;
  EXPECT_EQ(DataShape(), c.shape) << c.what;
  EXPECT_EQ(DataLengths(), c.lengths) << c.what;
  // CRC-32 when the receiver can check it, else CRC-16, in every binary
  // header and subpacket.
  const char binary = (c.flags & 0x20) != 0 ? 'C' : 'A';
  for (const Event& e : rx.events) {
    if (e.kind == Event::kSubpacket || (e.kind == Event::kHeader && e.encoding != 'B')) {
      EXPECT_EQ(e.encoding, binary) << c.what;
    }
  }
  EXPECT_FALSE(Cancelled());
  EXPECT_EQ(tx_.status.filesCount, 1);
}

const std::vector<std::size_t> kFive = {1024, 1024, 1024, 1024, 904};

INSTANTIATE_TEST_SUITE_P(
    Receivers, ZmodemSenderShape,
    ::testing::Values(
        // At 9600 baud two seconds of the line are under 2048 bytes: a
        // ZCRCQ every 2048, and the end needs no acknowledgement.
        ShapeCase{"full duplex, overlapped disk I/O, no buffer limit: streamed", 0x23, 0, "|ijijh", kFive},
        ShapeCase{"full duplex without overlapped disk I/O: each subpacket a frame", 0x21, 0, "|k|k|k|k|k", kFive},
        ShapeCase{"half duplex: streamed, the last ends the frame", 0x22, 0, "|iiiik", kFive},
        ShapeCase{"half duplex without CRC-32", 0x02, 0, "|iiiik", kFive},
        ShapeCase{"no overlapped disk I/O: each subpacket a frame of its own", 0x20, 0, "|k|k|k|k|k", kFive},
        ShapeCase{"2048-byte buffer: the second of each 2048 ends the frame", 0x23, 2048, "|jk|jk|k", kFive},
        ShapeCase{"2048-byte buffer, half duplex", 0x22, 2048, "|ik|ik|k", kFive}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(ZmodemSender, SizesAroundASubpacketArriveWhole) {
  for (const std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 4096u, 4097u, 70000u}) {
    const std::string name = "f" + std::to_string(size);
    Local(name, Pattern(size));
  }
  EXPECT_EQ(Send("f0 f1 f1023 f1024 f1025 f4096 f4097 f70000"), 0);
  EXPECT_EQ(tx_.status.filesCount, 8);
  for (const std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 4096u, 4097u, 70000u}) {
    EXPECT_EQ(rx.files["f" + std::to_string(size)], Pattern(size)) << size;
  }
  // Link closed the regular way: ZFIN answered, then "OO".
  ASSERT_GE(rx.events.size(), 3u);
  const auto n = rx.events.size();
  EXPECT_EQ(rx.events[n - 3].type, kZfin);
  EXPECT_EQ(rx.events[n - 2].kind, Event::kOver);
  EXPECT_EQ(rx.events[n - 1].kind, Event::kOver);
}

TEST_F(ZmodemSender, AListThatMatchesNothingOpensAndClosesTheLink) {
  EXPECT_EQ(Send("nothing*.here"), xfer::kNothingSent);
  ASSERT_EQ(rx.events.size(), 4u);
  EXPECT_EQ(rx.events[0].kind, Event::kHeader);
  EXPECT_EQ(rx.events[0].encoding, 'B');
  EXPECT_EQ(rx.events[0].type, kZrqinit);
  EXPECT_EQ(rx.events[0].position, 0);
  EXPECT_EQ(rx.events[1].encoding, 'B');
  EXPECT_EQ(rx.events[1].type, kZfin);
  EXPECT_EQ(rx.events[2].kind, Event::kOver);
  EXPECT_EQ(rx.events[3].kind, Event::kOver);
}

TEST_F(ZmodemSender, TheOfferCarriesThePlainNameSizeAndOctalTime) {
  // A DOS-style item: the drive goes, backslashes separate folders, and
  // only the last part of the name is offered.
  Local("D/A.TXT", Pattern(5000), 1600000000);
  EXPECT_EQ(Send("C:D\\A.TXT"), 0);
  ASSERT_EQ(rx.offers.size(), 1u);
  EXPECT_EQ(rx.offers[0], std::string("A.TXT\0"
                                      "5000 13727410000 0",
                                      24));
  EXPECT_EQ(rx.files["A.TXT"], Pattern(5000));
}

TEST_F(ZmodemSender, QuotedNamesMayHoldBlanksAndSeparators) {
  Local("two words, a; b", B("x"));
  Local("plain", B("yz"));
  EXPECT_EQ(Send("\"two words, a; b\" plain"), 0);
  EXPECT_EQ(rx.files["two words, a; b"], B("x"));
  EXPECT_EQ(rx.files["plain"], B("yz"));
}

TEST_F(ZmodemSender, ASkippedFileIsPassedOverAndTheNextOneSent) {
  rx.skip = {"first"};
  Local("first", Pattern(3000));
  Local("second", Pattern(1500));
  EXPECT_EQ(Send("first second"), 0);
  EXPECT_EQ(rx.files.count("first"), 0u);
  EXPECT_EQ(rx.files["second"], Pattern(1500));
  EXPECT_EQ(tx_.status.filesCount, 1);
  EXPECT_EQ(DataShape(), "|ih");
}

TEST_F(ZmodemSender, ZrposDuringDataDiscardsTheQueueAndResendsFromThere) {
  rx.rewindAt = 1000;
  Local("data.bin", Pattern(6000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(6000));
  EXPECT_GE(tx_.port.outputPurges, 1);
  // After the ZRPOS the next ZDATA starts at 1000.
  std::vector<long> starts;
  for (const Event& e : rx.events) {
    if (e.kind == Event::kHeader && e.type == kZdata) starts.push_back(e.position);
  }
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 1000);
}

TEST_F(ZmodemSender, ZrposWhileStreamingResendsFromThere) {
  rx.flags = 0x22;
  rx.rewindAt = 1000;
  Local("data.bin", Pattern(6000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(6000));
  EXPECT_GE(tx_.port.outputPurges, 1);
}

TEST_F(ZmodemSender, ATailAskedForAgainAfterZeofIsSent) {
  rx.rewindAfterEof = true;
  Local("data.bin", Pattern(5000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(5000));
  EXPECT_EQ(tx_.status.filesCount, 1);
}

TEST_F(ZmodemSender, ALostAcknowledgementDoesNotStallTheWindow) {
  rx.dropAck = 5;
  Local("data.bin", Pattern(20000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(20000));
}

TEST_F(ZmodemSender, StreamingAsksAgainWhenEveryAcknowledgementInFlightIsLost) {
  // Both ZACKs the sender may run ahead of are lost: it asks again with
  // an empty ZCRCQ rather than wait for a receiver that waits for it.
  tx_.z.ackInterval = 2048;
  rx.dropAck = 0;
  rx.dropAcks = 2;
  Local("data.bin", Pattern(20000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(20000));
  EXPECT_EQ(tx_.status.totalErrors, 0);
}

TEST_F(ZmodemSender, AReceiverThatStopsAcknowledgingFailsTheTransfer) {
  // A receiver with a buffer larger than the window: windowed.
  rx.bufferSize = 8192;
  rx.silentInData = true;
  Local("data.bin", Pattern(20000));
  const std::uint64_t start = tx_.clock.now;
  EXPECT_EQ(Send("data.bin"), xfer::kWrongFrame);
  EXPECT_TRUE(Cancelled());
  // Ten unanswered waits of 1.5 s, then the second the clean-up pauses.
  EXPECT_GE(tx_.clock.now - start, 15000u);
  EXPECT_LE(tx_.clock.now - start, 17500u);
  // The window was full when it stopped: 4096 bytes, never more.
  std::size_t sent = 0;
  for (const std::size_t n : DataLengths()) sent += n;
  EXPECT_EQ(sent, 4096u);
}

TEST_F(ZmodemSender, AStreamedToReceiverThatFallsSilentFailsTheTransfer) {
  rx.silentInData = true;
  Local("data.bin", Pattern(20000));
  const std::uint64_t start = tx_.clock.now;
  EXPECT_EQ(Send("data.bin"), xfer::kWrongFrame);
  EXPECT_TRUE(Cancelled());
  // Two ack intervals of 2048 bytes were out when it stopped, never more.
  std::size_t sent = 0;
  for (const std::size_t n : DataLengths()) sent += n;
  EXPECT_EQ(sent, 4096u);
  // Their 4.27 s on the line at 9600 baud count no error; then ten
  // unanswered waits of 1.5 s, and the second the clean-up pauses.
  EXPECT_GE(tx_.clock.now - start, 4266u + 15000u);
  EXPECT_LE(tx_.clock.now - start, 4266u + 17500u);
}

TEST_F(ZmodemSender, AZrinitDuringDataMeansTheReceiverGaveUp) {
  rx.zrinitInData = true;
  Local("data.bin", Pattern(20000));
  EXPECT_EQ(Send("data.bin"), xfer::kCancelled);
  // The receiver ended it: no cancel sequence is sent back.
  EXPECT_FALSE(Cancelled());
}

TEST_F(ZmodemSender, NoReceiverFailsAfterTheErrorLimit) {
  tx_.port.onWrite = nullptr;
  Local("data.bin", Pattern(100));
  EXPECT_EQ(Send("data.bin"), xfer::kErrorLimit);
  const Bytes cancel = Bytes(10, 0x18) + Bytes(10, 0x08);
  EXPECT_NE(std::search(tx_.port.sent.begin(), tx_.port.sent.end(), cancel.begin(), cancel.end()), tx_.port.sent.end());
  // Ten headers that never came, ten one-second pad waits each.
  EXPECT_GE(tx_.clock.now, 100000u);
  EXPECT_LE(tx_.clock.now, 105000u);
}

TEST_F(ZmodemSender, StreamingAsksWhereTheReceiverIsAtEachAckInterval) {
  tx_.z.ackInterval = 4096;
  Local("data.bin", Pattern(20000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(20000));
  // ZCRCQ on the subpackets that reach 4096, 8192, 12288 and 16384; the
  // last one ends the frame without asking.
  EXPECT_EQ(DataShape(), "|iiijiiijiiijiiijiiih");
}

TEST_F(ZmodemSender, OnAFastLineStreamedFramesGoSomeKilobytesAWrite) {
  ASSERT_EQ(tx_.channel.Settings()->Apply(1000000, 'N', 8, 1), 0);
  rx.rewindAt = 30000;
  Local("data.bin", Pattern(100000));
  EXPECT_EQ(Send("data.bin"), 0);
  EXPECT_EQ(rx.files["data.bin"], Pattern(100000));
  // 50 ms of a megabaud line is 5000 bytes: writes of that much or a
  // frame more, far fewer than the subpackets.
  std::size_t largest = 0;
  for (const Bytes& write : tx_.port.writes) largest = std::max(largest, write.size());
  EXPECT_GE(largest, 5000u);
  EXPECT_LE(largest, 5000u + 2060u);
  EXPECT_LT(tx_.port.writes.size(), DataLengths().size() / 3);
}

// Where each frame of data started, and the lengths of its subpackets.
std::vector<long> FrameStarts(const std::vector<Event>& events) {
  std::vector<long> out;
  for (const Event& e : events) {
    if (e.kind == Event::kHeader && e.type == kZdata) out.push_back(e.position);
  }
  return out;
}

struct ShortSpellCase {
  const char* what;
  int flags;
  int bufferSize;
  bool growsBack;  // the receiver confirms as it goes, so lengths grow again
};

class ZmodemSenderShortSpells : public ZmodemSender, public ::testing::WithParamInterface<ShortSpellCase> {};

TEST_P(ZmodemSenderShortSpells, SubpacketsShortenUntilTheyFitAndGrowWhenTheLineClears) {
  const ShortSpellCase& c = GetParam();
  rx.flags = c.flags;
  rx.bufferSize = c.bufferSize;
  rx.loseAbove = 300;
  rx.badUntil = 3000;
  // 16 KiB: every length divides it, so no subpacket is short for
  // being the file's last.
  Local("data.bin", Pattern(16384));
  EXPECT_EQ(Send("data.bin"), 0) << c.what;
  EXPECT_EQ(rx.files["data.bin"], Pattern(16384)) << c.what;
  EXPECT_FALSE(Cancelled()) << c.what;
  std::vector<std::size_t> lengths;
  for (const std::size_t n : DataLengths()) {
    if (n > 0) lengths.push_back(n);
  }
  ASSERT_FALSE(lengths.empty());
  // 1024 and 512 are lost; halved once more they fit.
  EXPECT_EQ(lengths.front(), 1024u) << c.what;
  EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), 256u) << c.what;
  EXPECT_NE(std::count(lengths.begin(), lengths.end(), 512u), 0) << c.what;
  if (c.growsBack) {
    // Before the file's end they are back at full length.
    EXPECT_EQ(lengths[lengths.size() - 2], 1024u) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Receivers, ZmodemSenderShortSpells,
                         ::testing::Values(ShortSpellCase{"streamed", 0x23, 0, true},
                                           ShortSpellCase{"windowed by a 2048-byte buffer", 0x23, 2048, true},
                                           ShortSpellCase{"half duplex", 0x22, 0, false}),
                         [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(ZmodemSender, ALineThatNeverCarriesASubpacketEndsAtTheErrorLimit) {
  // Every restart's empty subpacket gets its ZACK, yet no data byte ever
  // arrives: the transfer must end rather than go round for ever.
  rx.loseAbove = 0;
  Local("data.bin", Pattern(5000));
  EXPECT_EQ(Send("data.bin"), xfer::kErrorLimit);
  EXPECT_TRUE(Cancelled());
  const std::vector<long> starts = FrameStarts(rx.events);
  // The first frame, then for each of the ten errors but the last, which
  // ends it, the restart (an empty subpacket that waits for its ZACK) and
  // a frame of data.
  EXPECT_EQ(starts.size(), 1u + 2u * 9u);
  EXPECT_TRUE(std::all_of(starts.begin(), starts.end(), [](long p) { return p == 0; }));
  // Halved down to the shortest, never below.
  std::vector<std::size_t> lengths;
  for (const std::size_t n : DataLengths()) {
    if (n > 0) lengths.push_back(n);
  }
  ASSERT_FALSE(lengths.empty());
  EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), 32u);
  EXPECT_EQ(lengths.back(), 32u);
}

struct OfferCase {
  const char* what;
  int lost;
  bool echo;
  std::size_t offers;
};

class ZmodemSenderOffer : public ZmodemSender, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(ZmodemSenderOffer, AnOfferIsSentAgainOnlyWhenTheReceiverAsksForIt) {
  const OfferCase& c = GetParam();
  rx.loseOffers = c.lost;
  rx.echoAfterOffer = c.echo;
  Local("data.bin", Pattern(3000));
  EXPECT_EQ(Send("data.bin"), 0) << c.what;
  EXPECT_EQ(rx.files["data.bin"], Pattern(3000)) << c.what;
  EXPECT_EQ(rx.offers.size(), c.offers) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Receivers, ZmodemSenderOffer,
                         ::testing::Values(OfferCase{"an offer lost on the line", 1, false, 2},
                                           OfferCase{"two offers lost", 2, false, 3},
                                           OfferCase{"the greeting's echo just after the offer", 0, true, 1}),
                         [](const auto& param) { return "Case" + std::to_string(param.index); });

}  // namespace
}  // namespace kestrova
