// The file-level receiver, driven by a scripted sender on the virtual
// clock and receiving into a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "ZmodemTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::B;
using test::Bytes;
using test::operator+;
using test::Side;

// What the receiver said: the hex headers it sent, in order.
struct Said {
  int type;
  long position;
  bool operator==(const Said&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Said& said) {
  return out << "{" << said.type << ", " << said.position << "}";
}

int HexValue(std::uint8_t c) {
  return c <= '9' ? c - '0' : c - 'a' + 10;
}

std::vector<Said> HexHeaders(const Bytes& sent) {
  std::vector<Said> out;
  for (std::size_t i = 0; i + 18 <= sent.size(); ++i) {
    if (sent[i] != '*' || sent[i + 1] != '*' || sent[i + 2] != 0x18 || sent[i + 3] != 'B') continue;
    int bytes[5] = {};
    for (std::size_t k = 0; k < 5; ++k) bytes[k] = HexValue(sent[i + 4 + 2 * k]) * 16 + HexValue(sent[i + 5 + 2 * k]);
    out.push_back({bytes[0], bytes[1] | bytes[2] << 8 | bytes[3] << 16 | static_cast<long>(bytes[4]) << 24});
  }
  return out;
}

bool SentCancel(const Bytes& sent) {
  const Bytes cancel = Bytes(10, 0x18) + Bytes(10, 0x08);
  return std::search(sent.begin(), sent.end(), cancel.begin(), cancel.end()) != sent.end();
}

// Builds what a sender puts on the line with the framing's own encoders.
class Sender {
 public:
  explicit Sender(bool crc32 = true) { side_.z.remoteFlags_ = crc32 ? zm::kCanFc32 : 0; }

  static ZmodemTransfer::HeaderData Pos(long position) {
    const auto p = static_cast<std::uint32_t>(position);
    return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p >> 16),
            static_cast<std::uint8_t>(p >> 24)};
  }
  static ZmodemTransfer::HeaderData Flags(int zf0, int zf1) {
    return {0, 0, static_cast<std::uint8_t>(zf1), static_cast<std::uint8_t>(zf0)};
  }
  Bytes Hex(int type, const ZmodemTransfer::HeaderData& data = {}) {
    side_.z.SendHexHeader(type, data);
    return Take();
  }
  Bytes Bin(int type, const ZmodemTransfer::HeaderData& data = {}) {
    side_.z.SendBinaryHeader(type, data);
    return Take();
  }
  Bytes Sub(const Bytes& data, std::uint8_t end) {
    std::copy(data.begin(), data.end(), side_.z.dataBuffer_.begin());
    side_.z.SendDataSubpacket(static_cast<int>(data.size()), end);
    return Take();
  }
  // ZFILE with its offer subpacket: name, NUL, then `info`.
  Bytes Offer(const std::string& name, const std::string& info, int zf0 = 0, int zf1 = 0) {
    Bytes offer = B(name);
    offer.push_back(0);
    offer = offer + B(info);
    offer.push_back(0);
    return Bin(zm::kZfile, Flags(zf0, zf1)) + Sub(offer, zm::kZcrcw);
  }
  // ZDATA at `from`, the rest of `file` in subpackets of `piece`, ZEOF
  // at the end (a `from` past the end sends one empty subpacket).
  Bytes Data(const Bytes& file, long from = 0, std::size_t piece = 1024) {
    Bytes out = Bin(zm::kZdata, Pos(from));
    std::size_t i = static_cast<std::size_t>(from);
    if (i >= file.size()) return out + Sub({}, zm::kZcrce) + Bin(zm::kZeof, Pos(from));
    do {
      const std::size_t n = std::min(piece, file.size() - i);
      const bool last = i + n >= file.size();
      out = out + Sub(Bytes(file.begin() + static_cast<long>(i), file.begin() + static_cast<long>(i + n)),
                      last ? zm::kZcrce : zm::kZcrcg);
      i += n;
    } while (i < file.size());
    return out + Bin(zm::kZeof, Pos(static_cast<long>(file.size())));
  }
  Bytes Start() { return Hex(zm::kZrqinit); }
  Bytes Finish() { return Hex(zm::kZfin) + B("OO"); }

 private:
  Bytes Take() {
    Bytes out = side_.port.sent;
    side_.port.sent.clear();
    return out;
  }
  Side side_;
};

Bytes Pattern(std::size_t n, std::uint8_t seed = 0) {
  Bytes out(n);
  // Every byte value, the escaped ones among them.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return out;
}

constexpr long kLocalTime = 1600000000;  // even: DOS times have two-second steps
constexpr long kNewerTime = 1700000000;
constexpr long kOlderTime = 1500000000;

std::string Octal(long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lo", value);
  return text;
}

// Receives into <temp>/rx, so that a name escaping the folder would show
// up beside it, while the process stands in <temp>/cwd: the receive
// folder is given, and nothing may land where the process is.
class ZmodemReceiver : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.File("rx");
    cwd_ = temp_.File("cwd");
    std::filesystem::create_directory(folder_);
    std::filesystem::create_directory(cwd_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(cwd_);
    rx_.z.SetReceiveFolder(folder_);
  }
  void TearDown() override {
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(cwd_));
    EXPECT_TRUE(std::filesystem::is_empty(cwd_)) << "a file landed in the current directory";
    std::filesystem::current_path(previous_);
  }

  // The sender's bytes arrive just after the receiver has flushed its
  // input at the start.
  int Run(const Bytes& script, std::uint64_t at = 1) {
    rx_.port.Feed(script, at);
    return rx_.z.Receive(nullptr);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  Bytes Content(const std::string& name) const { return test::ReadFileBytes(Path(name)); }
  void Local(const std::string& name, const Bytes& bytes, long time) const {
    temp_.Write("rx/" + name, bytes);
    const timeval times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimes(Path(name).c_str(), times), 0);
  }
  long MTime(const std::string& name) const {
    struct stat info {};
    if (::stat(Path(name).c_str(), &info) != 0) return -1;
    return info.st_mtime;
  }
  std::set<std::string> Names(const std::string& folder) const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.insert(entry.path().filename());
    return out;
  }
  std::vector<Said> Headers() const { return HexHeaders(rx_.port.sent); }

  test::TempDir temp_;
  std::string folder_;
  std::string cwd_;
  std::filesystem::path previous_;
  test::ScopedTimeZone zone_{"UTC"};
  Side rx_;
};

constexpr int kZrinit = zm::kZrinit, kZrpos = zm::kZrpos, kZack = zm::kZack, kZfin = zm::kZfin, kZskip = zm::kZskip;
// The receiver's capabilities travel as ZF0 = 0x27, the fourth data
// byte: as a position that reads 0x27000000.
constexpr long kCaps = 0x27L << 24;

class ZmodemReceiverCheck : public ZmodemReceiver,
                            public ::testing::WithParamInterface<std::tuple<bool, test::Feeding>> {};

TEST_P(ZmodemReceiverCheck, OneSmallFileArrivesWholeWithItsTime) {
  const auto [crc32, feeding] = GetParam();
  Sender s(crc32);
  const Bytes file = Pattern(120);
  const Bytes script = s.Start() + s.Offer("R.DAT", "120 " + Octal(kNewerTime) + " 100644 0 1 120") +
                       s.Bin(zm::kZdata, Sender::Pos(0)) + s.Sub(file, zm::kZcrcw) +
                       s.Bin(zm::kZeof, Sender::Pos(120)) + s.Finish();
  // After the flush at the start, as a whole, byte by byte or in pieces.
  test::FeedAs(rx_.port, script, feeding, 7, 1);
  EXPECT_EQ(rx_.z.Receive(nullptr), 0);
  EXPECT_EQ(Content("R.DAT"), file);
  EXPECT_EQ(MTime("R.DAT"), kNewerTime);
  EXPECT_EQ(rx_.status.filesCount, 1);
  EXPECT_EQ(rx_.status.blocksCount, 1);
  EXPECT_EQ(
      Headers(),
      (std::vector<Said>{{kZrinit, kCaps}, {kZrinit, kCaps}, {kZrpos, 0}, {kZack, 120}, {kZrinit, kCaps}, {kZfin, 0}}));
  EXPECT_EQ(rx_.port.Left(), 0u);
  EXPECT_FALSE(SentCancel(rx_.port.sent));
}

INSTANTIATE_TEST_SUITE_P(Checks, ZmodemReceiverCheck,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(test::Feeding::kWhole, test::Feeding::kByteByByte,
                                                              test::Feeding::kRandomCuts)),
                         [](const auto& param) {
                           std::string name = std::get<0>(param.param) ? "Crc32_" : "Crc16_";
                           for (const char c : std::string(test::Name(std::get<1>(param.param)))) {
                             if (c != ' ') name += c;
                           }
                           return name;
                         });

TEST_F(ZmodemReceiver, OfferedTimeZeroLeavesTheTimeAsWritten) {
  Sender s;
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(Run(s.Start() + s.Offer("R.DAT", "120 0") + s.Data(Pattern(120)) + s.Finish()), 0);
  EXPECT_EQ(Content("R.DAT"), Pattern(120));
  EXPECT_GE(MTime("R.DAT"), before - 5);
}

TEST_F(ZmodemReceiver, AnEmptyFileIsCreated) {
  Sender s;
  EXPECT_EQ(Run(s.Start() + s.Offer("EMPTY.DAT", "0 0") + s.Bin(zm::kZeof, Sender::Pos(0)) + s.Finish()), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("EMPTY.DAT")));
  EXPECT_EQ(Content("EMPTY.DAT"), Bytes{});
  EXPECT_EQ(rx_.status.filesCount, 1);
}

TEST_F(ZmodemReceiver, SeveralFilesWithRepeatedInvitationsAndAnEchoedZrinit) {
  Sender s;
  const Bytes a = Pattern(3000, 1);
  const Bytes b = Pattern(700, 2);
  const Bytes empty(1, 0);
  const Bytes script = s.Start() + s.Start() + s.Hex(zm::kZrinit, Sender::Flags(0x23, 0)) + s.Bin(zm::kZsinit) +
                       s.Sub(empty, zm::kZcrcw) + s.Offer("A.DAT", "3000 0") + s.Data(a) + s.Start() +
                       s.Offer("B.DAT", "700 0") + s.Data(b, 0, 256) + s.Finish();
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Content("A.DAT"), a);
  EXPECT_EQ(Content("B.DAT"), b);
  EXPECT_EQ(rx_.status.filesCount, 2);
  EXPECT_EQ(rx_.status.blocksCount, 3 + 3);
  const auto said = Headers();
  EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZack, 0}), 1);  // the ZSINIT's
  EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZrpos, 0}), 2);
  EXPECT_EQ(said.back(), (Said{kZfin, 0}));
}

TEST_F(ZmodemReceiver, AnEndWithoutOverAndOutFinishesPromptly) {
  Sender s;
  EXPECT_EQ(Run(s.Start() + s.Hex(zm::kZfin)), 0);
  EXPECT_EQ(Headers().back(), (Said{kZfin, 0}));
  EXPECT_LT(rx_.clock.now, 5000u);
  EXPECT_EQ(rx_.status.filesCount, 0);
}

struct NameCase {
  const char* label;
  std::string offered;
  std::string written;  // empty: refused with ZSKIP
  std::string reason;   // why, when refused
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.label;
}

class ZmodemReceiverNames : public ZmodemReceiver, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ZmodemReceiverNames, NothingIsWrittenOutsideTheFolder) {
  const NameCase& c = GetParam();
  for (const std::uint8_t strip : {std::uint8_t{1}, std::uint8_t{0}}) {
    SCOPED_TRACE(strip ? "stripping" : "not stripping");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    rx_.port.sent.clear();
    rx_.status.refusedAsTheyCame.clear();
    rx_.z.stripPathOption = strip;
    Sender s;
    const Bytes file = Pattern(40);
    Bytes script = s.Start() + s.Offer(c.offered, "40 0");
    if (!c.written.empty()) script = script + s.Data(file);
    EXPECT_EQ(Run(script + s.Finish(), rx_.clock.now + 1), 0);
    EXPECT_EQ(Names(temp_.path()), (std::set<std::string>{"cwd", "rx"}));
    EXPECT_FALSE(std::filesystem::exists("/etc/x.zmtest"));
    const auto said = Headers();
    if (c.written.empty()) {
      EXPECT_EQ(Names(folder_), std::set<std::string>{});
      EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZskip, 0}), 1);
      EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZrpos, 0}), 0);
      // Said, not skipped in silence: the name as offered, and why.
      const std::vector<TransferStatus::RefusedOffer> refused = {{c.offered, c.reason}};
      EXPECT_EQ(rx_.status.refused, refused);
      EXPECT_EQ(rx_.status.refusedAsTheyCame, refused);
    } else {
      EXPECT_EQ(Names(folder_), std::set<std::string>{c.written});
      EXPECT_EQ(Content(c.written), file);
      EXPECT_TRUE(rx_.status.refused.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Offers, ZmodemReceiverNames,
    ::testing::Values(NameCase{"Parent", "../x", "x", ""}, NameCase{"Absolute", "/etc/x.zmtest", "x.zmtest", ""},
                      NameCase{"Drive", "C:\\x", "x", ""}, NameCase{"DrivePath", "C:\\LOG\\R.DAT", "R.DAT", ""},
                      NameCase{"DriveOnly", "C:x", "x", ""},
                      NameCase{"DotDot", "..", "", "the name of a folder, not of a file"},
                      NameCase{"Dot", ".", "", "the name of a folder, not of a file"},
                      NameCase{"EndsInDotDot", "a/..", "", "the name of a folder, not of a file"},
                      NameCase{"DriveDot", "C:.", "", "the name of a folder, not of a file"},
                      NameCase{"Empty", "", "", "an empty name"},
                      NameCase{"FolderOnly", "sub/", "", "no file name after its folder part"},
                      NameCase{"DriveFolderOnly", "C:\\LOG\\", "", "no file name after its folder part"},
                      NameCase{"OneLonger", std::string(144, 'n'), "", "a name longer than 143 characters"},
                      NameCase{"TwoHundred", std::string(200, 'n'), "", "a name longer than 143 characters"},
                      NameCase{"JustFits", std::string(143, 'n'), std::string(143, 'n'), ""},
                      NameCase{"Blanks", "my report, 2.dat", "my report, 2.dat", ""},
                      // Control characters become "~": a line feed would
                      // split the one-path-a-line output, an escape would
                      // reach the terminal.
                      NameCase{"LineFeed", "REPORT\n.DAT", "REPORT~.DAT", ""},
                      NameCase{"Escape", "\x1b]0;owned\x07R.DAT", "~]0;owned~R.DAT", ""},
                      NameCase{"FirstAndDelete", "\x01R\x1f\x7f.DAT", "~R~~.DAT", ""},
                      NameCase{"AfterTheFolderPart", "LOG\n/R\r\t.DAT", "R~~.DAT", ""}),
    [](const auto& param) { return param.param.label; });

// How an existing 100-byte local file meets an offer.
struct OpenCase {
  const char* label;
  int resume;  // the receiver's resume option
  int zf0;     // conversion
  int zf1;     // management
  bool local;  // the local file exists
  long size;   // offered
  long time;   // offered
  long rpos;   // -1: skipped
  // The local file afterwards, as offsets: the first `kept` local bytes,
  // then the offer's bytes from `from`.
  long kept;
  long from;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.label;
}

class ZmodemReceiverOpen : public ZmodemReceiver, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ZmodemReceiverOpen, ResumeAppendReplaceOrSkip) {
  const OpenCase& c = GetParam();
  const Bytes local = Pattern(100, 50);
  const Bytes offer = Pattern(static_cast<std::size_t>(c.size), 9);
  if (c.local) Local("R.DAT", local, kLocalTime);
  rx_.z.resumeOption = c.resume;
  Sender s;
  Bytes script = s.Start() + s.Offer("R.DAT", std::to_string(c.size) + " " + Octal(c.time), c.zf0, c.zf1);
  if (c.rpos >= 0) script = script + s.Data(offer, c.rpos, 64);
  EXPECT_EQ(Run(script + s.Finish()), 0);
  const auto said = Headers();
  if (c.rpos < 0) {
    EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZskip, 0}), 1);
    EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const Said& x) { return x.type == kZrpos; }), 0);
    EXPECT_EQ(rx_.status.filesCount, 0);
  } else {
    EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZrpos, c.rpos}), 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZskip, 0}), 0);
    EXPECT_EQ(rx_.status.filesCount, 1);
  }
  Bytes expected(local.begin(), local.begin() + c.kept);
  expected.insert(expected.end(), offer.begin() + c.from, offer.end());
  EXPECT_EQ(Content("R.DAT"), expected);
}

// Local file: 100 bytes of kLocalTime.
INSTANTIATE_TEST_SUITE_P(Rules, ZmodemReceiverOpen,
                         ::testing::Values(
                             // The download's settings: always written afresh.
                             OpenCase{"DownloadReplacesLonger", 0, 0, 0, true, 300, kOlderTime, 0, 0, 0},
                             OpenCase{"DownloadReplacesShorter", 0, 0, 0, true, 50, kNewerTime, 0, 0, 0},
                             OpenCase{"ResumeContinues", 1, 0, 0, true, 300, kLocalTime, 100, 100, 100},
                             OpenCase{"SenderAsksToResume", 0, 3, 0, true, 300, kLocalTime, 100, 100, 100},
                             OpenCase{"ResumeNoLocalFile", 1, 0, 0, false, 300, kLocalTime, 0, 0, 0},
                             OpenCase{"ResumeCompleteSkips", 1, 0, 0, true, 100, kNewerTime, -1, 100, 100},
                             OpenCase{"ResumeShorterReplaces", 1, 0, 0, true, 50, kLocalTime, 0, 0, 0},
                             OpenCase{"AppendAtEnd", 0, 0, 3, true, 300, kLocalTime, 100, 100, 100},
                             OpenCase{"AppendShorterStillAtEnd", 0, 0, 3, true, 50, kLocalTime, 100, 100, 50},
                             OpenCase{"DifferentShorterReplaces", 0, 0, 6, true, 50, kLocalTime, 0, 0, 0},
                             OpenCase{"ClobberReplacesEvenWhenResuming", 1, 3, 4, true, 300, kLocalTime, 0, 0, 0},
                             OpenCase{"ProtectShorterSkips", 0, 0, 7, true, 50, kNewerTime, -1, 100, 50},
                             OpenCase{"NewerSkipsOlderOffer", 0, 0, 5, true, 300, kOlderTime, -1, 100, 300},
                             OpenCase{"NewerSkipsSameTime", 0, 0, 5, true, 300, kLocalTime, -1, 100, 300},
                             OpenCase{"NewerReplacesWithNewerOffer", 0, 0, 5, true, 300, kNewerTime, 0, 0, 0},
                             OpenCase{"NewerShorterOlderSkips", 0, 0, 5, true, 50, kOlderTime, -1, 100, 50},
                             OpenCase{"NewerShorterNewerReplaces", 0, 0, 5, true, 50, kNewerTime, 0, 0, 0},
                             OpenCase{"NewerOrLongerReplacesLongerOlder", 0, 0, 1, true, 300, kOlderTime, 0, 0, 0},
                             OpenCase{"NewerOrLongerSkipsSameSizeOlder", 0, 0, 1, true, 100, kOlderTime, -1, 100, 100},
                             OpenCase{"DifferentSkipsSameSizeAndTime", 0, 0, 6, true, 100, kLocalTime, -1, 100, 100},
                             OpenCase{"DifferentReplacesOtherTime", 0, 0, 6, true, 100, kNewerTime, 0, 0, 0},
                             OpenCase{"OtherChoiceAppendsShorterBehind", 0, 0, 2, true, 50, kLocalTime, 0, 100, 0}),
                         [](const auto& param) { return param.param.label; });

TEST_F(ZmodemReceiver, ACompleteFileIsSkippedAndStampedWithTheOfferedTime) {
  Local("R.DAT", Pattern(100, 50), kLocalTime);
  Sender s;
  const Bytes b = Pattern(30, 3);
  const Bytes script =
      s.Start() + s.Offer("R.DAT", "100 " + Octal(kNewerTime)) + s.Offer("NEXT.DAT", "30 0") + s.Data(b) + s.Finish();
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(MTime("R.DAT"), kNewerTime);
  EXPECT_EQ(Content("R.DAT"), Pattern(100, 50));
  EXPECT_EQ(Content("NEXT.DAT"), b);
}

TEST_F(ZmodemReceiver, DataAtTheWrongPositionIsAskedForAgainWithoutAnError) {
  Sender s;
  const Bytes file = Pattern(200);
  const Bytes script = s.Start() + s.Offer("R.DAT", "200 0") + s.Bin(zm::kZdata, Sender::Pos(500)) +
                       s.Sub(Pattern(10), zm::kZcrcw) + s.Data(file) + s.Finish();
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Content("R.DAT"), file);
  EXPECT_EQ(rx_.status.totalErrors, 0);
  const auto said = Headers();
  EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZrpos, 0}), 2);
}

TEST_F(ZmodemReceiver, ZeofAtTheWrongPositionIsIgnored) {
  Sender s;
  const Bytes file = Pattern(200);
  const Bytes script = s.Start() + s.Offer("R.DAT", "200 0") + s.Bin(zm::kZdata, Sender::Pos(0)) +
                       s.Sub(Bytes(file.begin(), file.begin() + 100), zm::kZcrce) + s.Bin(zm::kZeof, Sender::Pos(200)) +
                       s.Bin(zm::kZdata, Sender::Pos(100)) + s.Sub(Bytes(file.begin() + 100, file.end()), zm::kZcrce) +
                       s.Bin(zm::kZeof, Sender::Pos(200)) + s.Finish();
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Content("R.DAT"), file);
  const auto said = Headers();
  EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const Said& x) { return x.type == kZrpos; }), 1);
  EXPECT_EQ(rx_.status.totalErrors, 0);
}

Bytes Spoiled(Bytes subpacket) {
  subpacket[3] ^= 0x01;  // a data byte (none of the first is escaped)
  return subpacket;
}

TEST_F(ZmodemReceiver, ABadSubpacketIsAnsweredWithZrposAndRecovered) {
  Sender s;
  const Bytes file = Pattern(128, 0x20);
  const Bytes first(file.begin(), file.begin() + 64);
  const Bytes second(file.begin() + 64, file.end());
  const Bytes script = s.Start() + s.Offer("R.DAT", "128 0") + s.Bin(zm::kZdata, Sender::Pos(0)) +
                       s.Sub(first, zm::kZcrcg) + Spoiled(s.Sub(second, zm::kZcrce));
  // The repeat comes after the receiver has asked for it.
  rx_.port.Feed(script, 1);
  rx_.port.Feed(s.Data(file, 64) + s.Finish(), 3000);
  EXPECT_EQ(rx_.z.Receive(nullptr), 0);
  EXPECT_EQ(Content("R.DAT"), file);
  EXPECT_EQ(rx_.status.totalErrors, 1);
  const auto said = Headers();
  EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZrpos, 64}), 1);
}

// What follows the offer, its ZRPOS and a good first subpacket of 64
// bytes, in a data phase that goes wrong.
struct FaultCase {
  const char* label;
  Bytes (*after)(Sender&);
  std::uint64_t atMost;  // ms on the virtual clock
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.label;
}

const Bytes kFile = Pattern(128, 0x20);

class ZmodemReceiverFault : public ZmodemReceiver, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ZmodemReceiverFault, WithTheDownloadsErrorLimitTheFirstFaultFails) {
  rx_.z.errorLimit = 1;
  rx_.z.resumeOption = 0;
  Sender s;
  const Bytes script = s.Start() + s.Offer("R.DAT", "128 0") + s.Bin(zm::kZdata, Sender::Pos(0)) +
                       s.Sub(Bytes(kFile.begin(), kFile.begin() + 64), zm::kZcrcg) + GetParam().after(s);
  EXPECT_EQ(Run(script), xfer::kErrorLimit);
  EXPECT_TRUE(SentCancel(rx_.port.sent));
  EXPECT_LE(rx_.clock.now, GetParam().atMost);
  // What arrived before the failure stays.
  EXPECT_EQ(Content("R.DAT"), Bytes(kFile.begin(), kFile.begin() + 64));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZmodemReceiverFault,
    ::testing::Values(
        FaultCase{"BadSubpacket",
                  [](Sender& s) { return Spoiled(s.Sub(Bytes(kFile.begin() + 64, kFile.end()), zm::kZcrce)); }, 5000},
        FaultCase{"OverlongSubpacket", [](Sender&) { return Bytes(1100, 'a') + Bytes{0x18, 'h', 1, 2, 3, 4}; }, 5000},
        FaultCase{"UnexpectedFrame", [](Sender& s) { return s.Hex(zm::kZrqinit); }, 5000},
        FaultCase{"EndlessGarbage", [](Sender&) { return Bytes(5000, 'x'); }, 5000},
        // Ten seconds without a pad, then the clean-up's pause.
        FaultCase{"Silence", [](Sender&) { return Bytes{}; }, 12500}),
    [](const auto& param) { return param.param.label; });

TEST_F(ZmodemReceiver, WhatAStreamingSenderHadOnItsWayIsSkippedWithoutCounting) {
  // One damaged subpacket, then 20 KiB more of the old stream while the
  // ZRPOS travels, then the sender starts again at 0: one error, not one
  // per 2048 bytes of the old stream, which would reach the limit of 10.
  Sender s;
  const Bytes file = Pattern(3000, 5);
  Bytes damaged = s.Sub(Bytes(file.begin(), file.begin() + 1024), zm::kZcrcg);
  damaged[100] ^= 0x01;
  rx_.port.Feed(s.Start() + s.Offer("R.DAT", "3000 0") + s.Bin(zm::kZdata, Sender::Pos(0)) + damaged, 1);
  const Bytes stale = s.Sub(Pattern(1024, 9), zm::kZcrcg);
  for (int i = 0; i < 20; ++i) rx_.port.Feed(stale, 50 + static_cast<std::uint64_t>(i) * 20);
  rx_.port.Feed(s.Data(file) + s.Finish(), 1000);
  EXPECT_EQ(rx_.z.Receive(nullptr), 0);
  EXPECT_EQ(Content("R.DAT"), file);
  EXPECT_EQ(rx_.status.totalErrors, 1);
}

// A sender on a line whose clear spells are too short for what it sends:
// every ZRPOS is answered at once with the restart the protocol asks for
// (ZDATA and an empty ZCRCW), every ZACK with a frame of `piece`-byte
// subpackets of which only the first `through` bytes get through before
// the line stalls for longer than a byte may take.
struct StallingSender {
  Sender s;
  Bytes file;
  std::size_t piece = 1024;
  std::size_t through = 600;
  int cyclesLeft = 40;  // then silence: an endless exchange still ends
  std::size_t seen = 0;
  int zrpos = 0;

  void Answer(test::ScriptedLine& line, const Bytes& sent, std::uint64_t now) {
    const std::vector<Said> said = HexHeaders(sent);
    for (; seen < said.size(); ++seen) {
      const Said& h = said[seen];
      if (h.type == zm::kZrinit && zrpos == 0 && seen == 1) {
        line.Feed(s.Offer("R.DAT", std::to_string(file.size()) + " 0"), now + 5);
      } else if (h.type == zm::kZrpos) {
        ++zrpos;
        if (--cyclesLeft < 0) continue;
        line.Feed(s.Bin(zm::kZdata, Sender::Pos(h.position)) + s.Sub({}, zm::kZcrcw), now + 5);
      } else if (h.type == zm::kZack) {
        if (cyclesLeft < 0) continue;
        const auto from = static_cast<std::size_t>(h.position);
        if (from >= file.size()) {
          line.Feed(s.Bin(zm::kZeof, Sender::Pos(h.position)), now + 5);
          continue;
        }
        Bytes frame = s.Bin(zm::kZdata, Sender::Pos(h.position));
        for (std::size_t i = from; i < file.size(); i += piece) {
          const std::size_t n = std::min(piece, file.size() - i);
          frame = frame + s.Sub(Bytes(file.begin() + static_cast<long>(i), file.begin() + static_cast<long>(i + n)),
                                i + n >= file.size() ? zm::kZcrce : zm::kZcrcg);
        }
        frame.resize(std::min(frame.size(), through));
        line.Feed(frame, now + 5);
      } else if (h.type == zm::kZrinit && seen > 1) {
        line.Feed(s.Finish(), now + 5);
      }
    }
  }
};

TEST_F(ZmodemReceiver, RestartsThatNeverMoveThePositionEndAtTheErrorLimit) {
  // Each restart's empty subpacket is good, yet no byte of the file ever
  // arrives: the error count must still grow to its limit of 10.
  StallingSender sender;
  sender.file = Pattern(2000, 3);
  rx_.port.onWrite = [&](const Bytes&) { sender.Answer(rx_.port, rx_.port.sent, rx_.clock.now); };
  rx_.port.Feed(sender.s.Start(), 1);
  EXPECT_EQ(rx_.z.Receive(nullptr), xfer::kErrorLimit);
  EXPECT_EQ(rx_.status.consecutiveErrors, 10);
  EXPECT_EQ(sender.zrpos, 1 + 9);  // the file's first, then one a failed frame
  EXPECT_TRUE(SentCancel(rx_.port.sent));
  // Each cycle costs the 2.5 s a byte may take, and a little.
  EXPECT_LE(rx_.clock.now, 10u * 3000u + 1500u);
}

TEST_F(ZmodemReceiver, SpellsThatCarryOneSubpacketEachStillDeliverTheFile) {
  // Shorter subpackets fit: each frame moves the file on by one, so the
  // errors, more than the limit of 10 in all, never come ten in a row.
  StallingSender sender;
  sender.file = Pattern(4000, 4);
  sender.piece = 256;
  sender.through = 400;
  rx_.port.onWrite = [&](const Bytes&) { sender.Answer(rx_.port, rx_.port.sent, rx_.clock.now); };
  rx_.port.Feed(sender.s.Start(), 1);
  EXPECT_EQ(rx_.z.Receive(nullptr), 0);
  EXPECT_EQ(Content("R.DAT"), sender.file);
  EXPECT_GT(rx_.status.totalErrors, 10);
  EXPECT_FALSE(SentCancel(rx_.port.sent));
}

TEST_F(ZmodemReceiver, ACapturedLivelockUnderStallsNowEndsWithACode) {
  // The sender's side of livelock-stalls.trace replayed: the receiver
  // must give up with the error limit while the sender is still going
  // round, not follow it to the end of the capture and beyond.
  std::ifstream in(std::string(KESTROVA_ZMODEM_TEST_DIR) + "/livelock-stalls.trace");
  std::stringstream text;
  text << in.rdbuf();
  const auto trace = ParseTrace(text.str());
  ASSERT_TRUE(trace.has_value());
  ASSERT_GT(trace->size(), 2000u);
  rx_.port.Replay(*trace);
  EXPECT_EQ(rx_.z.Receive(nullptr), xfer::kErrorLimit);
  EXPECT_GT(rx_.port.RepliesLeft(), 0u);
  // The 1024-byte file's data began at 3.1 s; ten rounds of about four
  // seconds each, then the clean-up's second.
  EXPECT_LE(rx_.clock.now, 50000u);
  EXPECT_TRUE(SentCancel(rx_.port.sent));
  // What came whole stays; the file that never got through is empty.
  EXPECT_EQ(std::filesystem::file_size(Path("empty")), 0u);
  EXPECT_EQ(std::filesystem::file_size(Path("f2000")), 2000u);
  EXPECT_EQ(std::filesystem::file_size(Path("f1024")), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("one")));
  const auto said = Headers();
  EXPECT_EQ(std::count(said.begin(), said.end(), Said{kZrpos, 0}), 3 + 9);
}

TEST_F(ZmodemReceiver, ResumingSaysWhereItContinues) {
  Local("R.DAT", Pattern(100, 50), kLocalTime);
  Sender s;
  const Bytes offer = Pattern(300, 9);
  EXPECT_EQ(Run(s.Start() + s.Offer("R.DAT", "300 0") + s.Data(offer, 100) + s.Finish()), 0);
  const auto& messages = rx_.status.messages;
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Resuming at offset 100"), 1);
}

TEST_F(ZmodemReceiver, FiveCansEndTheTransferWithoutACancelBack) {
  Sender s;
  const Bytes script = s.Start() + s.Offer("R.DAT", "128 0") + s.Bin(zm::kZdata, Sender::Pos(0)) +
                       s.Sub(Pattern(64), zm::kZcrcg) + Bytes(5, 0x18);
  EXPECT_EQ(Run(script), xfer::kCancelled);
  EXPECT_FALSE(SentCancel(rx_.port.sent));
  EXPECT_EQ(std::count(rx_.port.sent.begin(), rx_.port.sent.end(), 0x08), 0);
}

TEST_F(ZmodemReceiver, FiveCansBeforeAnyOfferEndTheTransfer) {
  EXPECT_EQ(Run(Bytes(5, 0x18)), xfer::kCancelled);
  EXPECT_FALSE(SentCancel(rx_.port.sent));
}

TEST(ZmodemReceiverCancel, ACancelStaysACancelWithTheDownloadsErrorLimit) {
  // With an error limit of 1 the cancel must not be counted once more
  // and so turned into -908: before an offer, and inside a ZSINIT.
  Sender s;
  const Bytes beforeOffer = s.Start() + Bytes(5, 0x18);
  const Bytes inZsinit = s.Start() + s.Bin(zm::kZsinit) + Bytes{0x41, 0x42} + Bytes(5, 0x18);
  for (const Bytes& script : {beforeOffer, inZsinit}) {
    Side rx;
    rx.z.errorLimit = 1;
    rx.port.Feed(script, 1);
    EXPECT_EQ(rx.z.Receive(nullptr), xfer::kCancelled);
    EXPECT_FALSE(SentCancel(rx.port.sent));
  }
}

TEST_F(ZmodemReceiver, ARemoteCommandIsNeverRun) {
  Local("victim", Pattern(10), kLocalTime);
  Sender s;
  const Bytes script = s.Start() + s.Bin(zm::kZcommand) + s.Sub(B(std::string("rm victim") + '\0'), zm::kZcrcw) +
                       s.Offer("R.DAT", "10 0") + s.Data(Pattern(10, 1)) + s.Finish();
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Content("victim"), Pattern(10));
  EXPECT_EQ(Content("R.DAT"), Pattern(10, 1));
}

TEST_F(ZmodemReceiver, AnAbsurdOfferedLengthIsOnlyCompared) {
  Sender s;
  EXPECT_EQ(Run(s.Start() + s.Offer("R.DAT", "99999999999999999999999 77777777777777777777") + s.Data(Pattern(10)) +
                s.Finish()),
            0);
  EXPECT_EQ(Content("R.DAT"), Pattern(10));
}

TEST_F(ZmodemReceiver, ZdataFarBeyondTheFileOnlyAsksForTheRightPosition) {
  Sender s;
  const Bytes script = s.Start() + s.Offer("R.DAT", "10 0") + s.Bin(zm::kZdata, Sender::Pos(0xFFFFFF00)) +
                       s.Sub(Pattern(10), zm::kZcrcw) + s.Data(Pattern(10)) + s.Finish();
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Content("R.DAT"), Pattern(10));
  EXPECT_EQ(std::filesystem::file_size(Path("R.DAT")), 10u);
}

TEST_F(ZmodemReceiver, AnOfferLongerThanOneSubpacketIsRefusedOnceAndTheNextOneComes) {
  Sender s;
  // 1100 bytes of name: more than the 1024 a subpacket holds, so built by
  // hand (the framing's own encoder refuses it).
  Bytes info = Bytes(1100, 'n') + Bytes{0} + B("10 0") + Bytes{0};
  const Bytes covered = info + Bytes{zm::kZcrcw};
  const Bytes overlong = s.Bin(zm::kZfile) + test::Escaped(info) + Bytes{0x18, zm::kZcrcw} +
                         test::Escaped(test::Crc32Bytes(~test::BitCrc32(covered))) + Bytes{zm::kXon};
  // A sender that makes the same offer again whenever it hears ZRINIT, and
  // gives up (cancels) after the third time; after a ZSKIP it offers its
  // next file.
  int offers = 0;
  bool skipped = false;
  rx_.port.onWrite = [&](const Bytes& written) {
    for (const Said& said : HexHeaders(written)) {
      if (said.type == kZskip && !skipped) {
        skipped = true;
        rx_.port.Feed(s.Offer("NEXT.DAT", "10 0") + s.Data(Pattern(10)) + s.Finish(), rx_.clock.now + 5);
      } else if (said.type == kZrinit && !skipped) {
        rx_.port.Feed(++offers <= 3 ? overlong : Bytes(5, 0x18), rx_.clock.now + 5);
      }
    }
  };
  EXPECT_EQ(rx_.z.Receive(nullptr), 0);
  EXPECT_EQ(offers, 1);
  const std::vector<TransferStatus::RefusedOffer> refused = {
      {std::string(1024, 'n'), "an offer longer than one subpacket"}};
  EXPECT_EQ(rx_.status.refused, refused);
  EXPECT_EQ(Names(folder_), std::set<std::string>{"NEXT.DAT"});
  EXPECT_EQ(Content("NEXT.DAT"), Pattern(10));
  // Its rest was read to its end, not counted as garbage.
  EXPECT_EQ(rx_.status.totalErrors, 0);
}

TEST_F(ZmodemReceiver, AnInvitationIsFollowedByAPauseOnlyWhenItsLineEndDidNotCome) {
  Sender s;
  EXPECT_EQ(Run(s.Start() + s.Offer("R.DAT", "10 0") + s.Data(Pattern(10)) + s.Finish()), 0);
  EXPECT_EQ(rx_.port.sleeps, 0);
  // Cut before its CR LF XON, with silence after: the rest may still come.
  Bytes cut = s.Start();
  cut.resize(cut.size() - 3);
  rx_.port.sent.clear();
  rx_.port.Feed(cut, rx_.clock.now + 1);
  rx_.port.Feed(s.Offer("S.DAT", "10 0") + s.Data(Pattern(10, 3)) + s.Finish(), rx_.clock.now + 1000);
  EXPECT_EQ(rx_.z.Receive(nullptr), 0);
  EXPECT_GE(rx_.port.sleeps, 1);
  EXPECT_EQ(Content("S.DAT"), Pattern(10, 3));
}

// A disk in memory that writes down what the receiver does with it.
class MemoryEngine final : public FileEngine {
 public:
  int BeginSearch(std::optional<std::string_view> list, bool) override {
    if (list) list_ = std::string(*list);
    currentName_.clear();
    return 0;
  }
  int NextFile() override {
    if (!nameTestedFile_) return 0;
    std::string name = list_;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    currentName_ = name;
    return files.count(name) != 0 ? 1 : 0;
  }
  int Open(const std::string& name, std::string_view mode) override {
    if (!open_.empty()) return fileerr::kAlreadyOpen;
    Bytes& file = files[name];
    if (mode.find('w') != std::string_view::npos && mode.find('r') == std::string_view::npos) file.clear();
    open_ = name;
    position_ = mode == "ab" ? static_cast<long>(file.size()) : 0;
    events.push_back("open " + name);
    return 0;
  }
  int Close() override {
    if (open_.empty()) return fileerr::kNotOpen;
    events.push_back("close " + open_);
    const bool fails = open_ == failingClose;
    open_.clear();
    return fails ? fileerr::kCloseFailed : 0;
  }
  int Seek(long offset, int origin) override {
    if (open_.empty()) return fileerr::kNotOpen;
    position_ = origin == 0   ? offset
                : origin == 1 ? position_ + offset
                              : static_cast<long>(files[open_].size()) + offset;
    return 0;
  }
  long Tell() override { return open_.empty() ? fileerr::kNotOpen : position_; }
  int ApplyTime() override { return open_.empty() ? fileerr::kNotOpen : 0; }
  int LoadFileTime() override { return 0; }
  long GetFileSize() override { return static_cast<long>(files[currentName_].size()); }
  long WriteBytes(std::span<const std::uint8_t> bytes) override {
    if (open_.empty()) return 0;
    Bytes& file = files[open_];
    if (file.size() < static_cast<std::size_t>(position_) + bytes.size())
      file.resize(static_cast<std::size_t>(position_) + bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + position_);
    position_ += static_cast<long>(bytes.size());
    return static_cast<long>(bytes.size());
  }
  long ReadBytes(std::span<std::uint8_t>) override { return 0; }
  int WriteOneByte(std::uint8_t byte) override { return static_cast<int>(WriteBytes({&byte, 1})); }
  int ReadOneByte(std::uint8_t&) override { return 0; }
  int Flush() override {
    events.push_back("flush");
    return 0;
  }
  int SyncFiles(const std::vector<std::string>& names) override {
    std::string line = "sync";
    for (const std::string& name : names) line += " " + name;
    events.push_back(line);
    if (onSync) onSync();
    return syncResult;
  }

  std::map<std::string, Bytes> files;
  std::vector<std::string> events;
  std::string failingClose;  // a file whose last block cannot be written
  int syncResult = 0;
  std::function<void()> onSync;

 private:
  std::string list_;
  std::string open_;
  long position_ = 0;
};

class ZmodemReceiverDisk : public ZmodemReceiver {
 protected:
  void SetUp() override {
    ZmodemReceiver::SetUp();
    rx_.z.SetFileEngine(&disk_);
    rx_.z.resumeOption = 0;  // as the data logger's download: every file written afresh
  }
  // Three files, the middle one offered twice (sent again from its start).
  Bytes ThreeFiles() {
    Sender s;
    return s.Start() + s.Offer("A.DAT", "300 0") + s.Data(Pattern(300, 1), 0, 100) + s.Offer("B.DAT", "20 0") +
           s.Data(Pattern(20, 2)) + s.Offer("B.DAT", "20 0") + s.Data(Pattern(20, 2)) + s.Offer("C.DAT", "0 0") +
           s.Bin(zm::kZeof, Sender::Pos(0)) + s.Finish();
  }
  std::vector<std::string> Events(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& event : disk_.events) {
      if (event.rfind(prefix, 0) == 0 || event.rfind("sync", 0) == 0 || event == "flush") out.push_back(event);
    }
    return out;
  }
  MemoryEngine disk_;
};

TEST_F(ZmodemReceiverDisk, TheFilesOfASessionAreSyncedOnceAfterTheLastAndBeforeSuccess) {
  std::vector<Said> saidAtSync;
  disk_.onSync = [&] { saidAtSync = Headers(); };
  EXPECT_EQ(Run(ThreeFiles()), 0);
  EXPECT_EQ(disk_.files["A.DAT"], Pattern(300, 1));
  EXPECT_EQ(disk_.files["B.DAT"], Pattern(20, 2));
  EXPECT_EQ(disk_.files["C.DAT"], Bytes{});
  // No sync as each file closes; one for all, each named once, after the
  // last close.
  EXPECT_EQ(Events("close"), (std::vector<std::string>{"close A.DAT", "close B.DAT", "close B.DAT", "close C.DAT",
                                                       "sync A.DAT B.DAT C.DAT"}));
  // The sender had its ZFIN answered first: it waits for no disk.
  ASSERT_FALSE(saidAtSync.empty());
  EXPECT_EQ(saidAtSync.back(), (Said{kZfin, 0}));
  EXPECT_FALSE(SentCancel(rx_.port.sent));
}

TEST_F(ZmodemReceiverDisk, ASyncThatFailsIsNoSuccess) {
  disk_.syncResult = -5;  // EIO
  EXPECT_EQ(Run(ThreeFiles()), xfer::kShortDiskWrite);
  EXPECT_TRUE(SentCancel(rx_.port.sent));
  // What was written stays.
  EXPECT_EQ(disk_.files["A.DAT"], Pattern(300, 1));
}

TEST_F(ZmodemReceiverDisk, AFileWhoseLastBlockCannotBeWrittenEndsTheTransfer) {
  disk_.failingClose = "A.DAT";
  EXPECT_EQ(Run(ThreeFiles()), xfer::kShortDiskWrite);
  EXPECT_TRUE(SentCancel(rx_.port.sent));
  // Nothing after it is taken, and nothing is synced as if all were well.
  EXPECT_EQ(Events("close"), (std::vector<std::string>{"close A.DAT"}));
  EXPECT_EQ(disk_.files.count("B.DAT"), 0u);
}

TEST_F(ZmodemReceiverDisk, ASessionWithoutFilesSyncsNothing) {
  Sender s;
  EXPECT_EQ(Run(s.Start() + s.Offer("..", "10 0") + s.Finish()), 0);
  EXPECT_TRUE(disk_.events.empty()) << disk_.events.front();
}

}  // namespace
}  // namespace kestrova
