// The request protocol simulator program on a real pseudo-terminal: the
// simulator opens the slave as its serial device, the test holds the
// master and plays the receiver. Every wait is bounded.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/DownloadBuilder.h"
#include "quarn-sim/FamilyFile.h"
#include "support/ProgramRun.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::milliseconds;
using test::seconds;

constexpr std::size_t kReply = 209;

Bytes Request(const char* six, int block) {
  Bytes bytes(six, six + 6);
  bytes.push_back(static_cast<std::uint8_t>(block & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(block >> 8));
  return bytes;
}
const Bytes kHeaderRequest = {'P', 'C', 'r', 'e', 'q', 'H', '0', '0'};
const Bytes kEndRequest = {'P', 'C', 'r', 'e', 'q', 'E', 'n', 'd'};

unsigned U16(const Bytes& bytes, std::size_t at) {
  return static_cast<unsigned>(bytes.at(at) | bytes.at(at + 1) << 8);
}
unsigned long U32(const Bytes& bytes, std::size_t at) {
  return U16(bytes, at) | static_cast<unsigned long>(U16(bytes, at + 2)) << 16;
}

unsigned Sum(const Bytes& reply) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 207 && i < reply.size(); ++i) sum += reply[i];
  return sum & 0xFFFF;
}
unsigned SumField(const Bytes& reply) {
  return reply.size() < kReply ? 0x10000 : U16(reply, 207);
}

// A "data.qn" with T = 24 and D = 450, as a "QBX KE" download of five
// joints would have them: every byte outside the header's fields holds its
// offset times 7 plus 3, so a byte served from the wrong place shows.
Bytes HandMadeDataFile() {
  Bytes file(80 + 24 + 450);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::string id = "QBX KE";
  std::copy(id.begin(), id.end(), file.begin());
  file[52] = 5;  // N
  file[53] = 0;
  file[54] = 24;  // T
  file[55] = 0;
  file[56] = 450 & 0xFF;  // D = 0x01C2
  file[57] = 450 >> 8;
  file[58] = 0;
  file[59] = 0;
  return file;
}

// The bytes of `file` from `from`, `count` of them, then zeros to 200.
Bytes Slice(const Bytes& file, std::size_t from, std::size_t count) {
  Bytes payload(200, 0);
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from), count, payload.begin());
  return payload;
}

class QuarnSimProgram : public ::testing::Test {
 protected:
  test::Program Start(std::vector<std::string> options) {
    std::vector<std::string> argv = {QUARN_SIM_PATH, "--device", pty_.SlavePath()};
    argv.insert(argv.end(), options.begin(), options.end());
    return test::Program(argv, dir_.File("out"), Stderr());
  }
  std::string Stderr() const { return dir_.File("quarn-sim.stderr"); }

  // One request and what comes back within the time (all 209 bytes, or
  // what came).
  Bytes Ask(const Bytes& request, int timeoutMs = 3000) {
    pty_.Send(request);
    return pty_.Receive(kReply, timeoutMs);
  }

  test::TempDir dir_;
  test::PtyPair pty_;
};

TEST_F(QuarnSimProgram, ServesTheFileBlockByBlockAndExitsAfterTheEnd) {
  const Bytes file = HandMadeDataFile();
  test::Program sim = Start({"--data", dir_.Write("data.qn", file)});
  ASSERT_TRUE(sim.Started());

  // The download of T = 24 and D = 450: the header, index block 0, data
  // blocks 0, 1 and 2; and block 3, which no receiver asks for, is zeros.
  const struct {
    Bytes request;
    std::uint8_t letter;
    int block;
    std::size_t from;
    std::size_t count;
  } cases[] = {
      {kHeaderRequest, 'H', 0, 0, 80},          {Request("PCreqI", 0), 'I', 0, 80, 24},
      {Request("PCreqD", 0), 'D', 0, 104, 200}, {Request("PCreqD", 1), 'D', 1, 304, 200},
      {Request("PCreqD", 2), 'D', 2, 504, 50},  {Request("PCreqD", 3), 'D', 3, 0, 0},
  };
  for (const auto& c : cases) {
    const Bytes reply = Ask(c.request);
    ASSERT_EQ(reply.size(), kReply) << c.letter << c.block;
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6),
              (Bytes{'Q', 'R', 'N', c.letter, static_cast<std::uint8_t>(c.block), 0}));
    EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 206), Slice(file, c.from, c.count)) << c.letter << c.block;
    EXPECT_EQ(reply[206], 0x03);
    EXPECT_EQ(SumField(reply), Sum(reply)) << c.letter << c.block;
  }
  pty_.Send(kEndRequest);
  EXPECT_EQ(sim.Wait(seconds(5)), 0);
  EXPECT_TRUE(pty_.Receive(1, 200).empty()) << "nothing answers the end";
  EXPECT_NE(test::ReadText(Stderr()).find(
                "quarn-sim: 7 requests (1 header, 1 index, 4 data, 1 end; 0 ignored), 6 replies; faults: 0 silent, "
                "0 bad checksums, 0 dropped bytes, 0 in pieces; 0 bytes skipped\n"),
            std::string::npos)
      << test::ReadText(Stderr());
}

// The receiver's rules: after the header, index blocks 0 to T div 200 for
// the "QBX" families, then data blocks 0 to D div 200, each valid block
// writing at most 200 of the bytes still due; a block with a wrong sum or
// that does not come within the retry time is asked for again.
struct Download {
  Bytes file;
  int requests = 0;
  int retries = 0;
};

Download Receive(test::PtyPair& pty, int retryMs) {
  Download d;
  const auto ask = [&](const Bytes& request) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      ++d.requests;
      pty.Send(request);
      const Bytes reply = pty.Receive(kReply, retryMs);
      if (reply.size() == kReply && SumField(reply) == Sum(reply)) return Bytes(reply.begin() + 6, reply.begin() + 206);
      ++d.retries;
    }
    ADD_FAILURE() << "no valid reply after 40 requests";
    return Bytes(200, 0);
  };
  const Bytes header = ask(kHeaderRequest);
  d.file.assign(header.begin(), header.begin() + 80);
  const unsigned t = U16(header, 54);
  const unsigned long dataSize = U32(header, 56);
  const auto blocks = [&](const char* six, unsigned long size) {
    unsigned long remaining = size;
    for (unsigned long block = 0; block <= size / 200; ++block) {
      const Bytes payload = ask(Request(six, static_cast<int>(block)));
      const unsigned long take = std::min<unsigned long>(remaining, 200);
      d.file.insert(d.file.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(take));
      remaining -= take;
    }
  };
  if (header[0] == 'Q' && header[1] == 'B' && header[2] == 'X') blocks("PCreqI", t);
  blocks("PCreqD", dataSize);
  pty.Send(kEndRequest);
  return d;
}

TEST_F(QuarnSimProgram, EachBuiltFamilyDownloadsWhole) {
  for (const char* family : {"QBX KE", "QBX YF", "Zvk KE"}) {
    SCOPED_TRACE(family);
    test::Program sim = Start({"--family", family, "--records", "3"});
    ASSERT_TRUE(sim.Started());
    const Download d = Receive(pty_, 2000);
    EXPECT_EQ(d.retries, 0);
    EXPECT_EQ(sim.Wait(seconds(5)), 0);
    EXPECT_EQ(d.file, quarnsim::BuildFamilyFile(family, 3));

    // What the extraction will read: the identifier, N = 3, T = 4 x 3 + 4
    // for the "QBX" families (none for "Zvk KE", whose records are of
    // equal size), and the joint numbers 1, 2, 3 at offset 6 of each record.
    ASSERT_GE(d.file.size(), 80u);
    EXPECT_EQ(std::string(d.file.begin(), d.file.begin() + 6), family);
    EXPECT_EQ(U16(d.file, 52), 3u);
    const bool qbx = family[0] == 'Q';
    const unsigned t = U16(d.file, 54);
    const unsigned long dataSize = U32(d.file, 56);
    EXPECT_EQ(t, qbx ? 16u : 0u);
    ASSERT_EQ(d.file.size(), 80 + t + dataSize);
    for (unsigned k = 0; k < 3; ++k) {
      // "QBX": from the positions p0 ... pN in the index; "Zvk KE": D / N
      // bytes each.
      const std::size_t start = 80 + t + (qbx ? U32(d.file, 80 + 4 * k) - U32(d.file, 80) : k * dataSize / 3);
      ASSERT_LT(start + 7, d.file.size());
      EXPECT_EQ(U16(d.file, start + 6), k + 1) << "record " << k;
    }
  }
}

TEST_F(QuarnSimProgram, EverySecondReplyHasAWrongChecksum) {
  const Bytes file = HandMadeDataFile();
  test::Program sim = Start({"--data", dir_.Write("data.qn", file), "--bad-checksum-every", "2"});
  ASSERT_TRUE(sim.Started());
  Bytes reply = Ask(kHeaderRequest);
  ASSERT_EQ(reply.size(), kReply);
  EXPECT_EQ(SumField(reply), Sum(reply)) << "reply 1";
  reply = Ask(Request("PCreqI", 0));
  ASSERT_EQ(reply.size(), kReply);
  EXPECT_NE(SumField(reply), Sum(reply)) << "reply 2";
  EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 206), Slice(file, 80, 24)) << "only the sum is wrong";
  reply = Ask(Request("PCreqI", 0));
  ASSERT_EQ(reply.size(), kReply);
  EXPECT_EQ(SumField(reply), Sum(reply)) << "reply 3";
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  EXPECT_NE(test::ReadText(Stderr()).find("3 replies; faults: 0 silent, 1 bad checksums,"), std::string::npos)
      << test::ReadText(Stderr());
}

TEST_F(QuarnSimProgram, AReceiverThatRetriesGetsTheFileThroughEveryFault) {
  // Requests go unanswered, replies lose a byte or carry a wrong sum, and
  // all come in pieces; a receiver that asks again after its retry time
  // (550 ms, and a little more for a loaded machine) still gets every byte.
  const Bytes file = HandMadeDataFile();
  test::Program sim = Start({"--data", dir_.Write("data.qn", file), "--silent-every", "3", "--drop-byte-every", "4",
                             "--bad-checksum-every", "5", "--pieces", "--seed", "11"});
  ASSERT_TRUE(sim.Started());
  const Download d = Receive(pty_, 700);
  EXPECT_EQ(d.file, file);
  EXPECT_GT(d.retries, 0);
  EXPECT_EQ(sim.Wait(seconds(5)), 0);
  const std::string summary = test::ReadText(Stderr());
  EXPECT_NE(summary.find("quarn-sim: " + std::to_string(d.requests + 1) + " requests"), std::string::npos) << summary;
}

TEST_F(QuarnSimProgram, ServesAgainFromTheNextHeaderRequest) {
  test::Program sim = Start({"--family", "Zvk KE", "--records", "1", "--serve-again"});
  ASSERT_TRUE(sim.Started());
  Bytes reply = Ask(kHeaderRequest);
  ASSERT_EQ(reply.size(), kReply);
  pty_.Send(kEndRequest);
  // A block asked for between transfers gets nothing: the next reply to
  // come is the header's.
  pty_.Send(Request("PCreqD", 0));
  reply = Ask(kHeaderRequest);
  ASSERT_EQ(reply.size(), kReply);
  EXPECT_EQ(reply[3], 'H');
  reply = Ask(Request("PCreqD", 0));
  ASSERT_EQ(reply.size(), kReply);
  EXPECT_EQ(reply[3], 'D');
  EXPECT_EQ(sim.Stop(SIGINT), 0);
  EXPECT_NE(test::ReadText(Stderr()).find("(2 header, 0 index, 2 data, 1 end; 1 ignored), 3 replies"),
            std::string::npos)
      << test::ReadText(Stderr());
}

TEST_F(QuarnSimProgram, HelpBadUsageAndMissingDevicesOrFiles) {
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), QUARN_SIM_PATH);
    return test::RunToExit(args, dir_.File("out"), Stderr());
  };
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_TRUE(test::ReadText(dir_.File("out")).starts_with("Usage: quarn-sim"));
  EXPECT_EQ(run({}), 2);
  EXPECT_TRUE(test::ReadText(Stderr()).starts_with("quarn-sim: --device PATH is needed\n\nUsage: quarn-sim"));
  EXPECT_EQ(run({"--device", pty_.SlavePath(), "--family", "QBX"}), 2);
  EXPECT_EQ(run({"--device", "/dev/kestrova-none", "--family", "QBX KE"}), 1);
  EXPECT_TRUE(test::ReadText(Stderr()).starts_with("quarn-sim: cannot open /dev/kestrova-none: "))
      << test::ReadText(Stderr());
  EXPECT_EQ(run({"--device", pty_.SlavePath(), "--data", dir_.File("no-such.qn")}), 1);
  EXPECT_TRUE(test::ReadText(Stderr()).starts_with("quarn-sim: cannot read " + dir_.File("no-such.qn") + ": "))
      << test::ReadText(Stderr());
}

}  // namespace
}  // namespace kestrova
