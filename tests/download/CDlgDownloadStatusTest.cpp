// The download status dialog's step machine, ticked by hand on a virtual
// clock, against a request-protocol equipment model and a scripted
// ZMODEM sender on a fake line.
#include "download/CDlgDownloadStatus.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "comlink/TracingLink.h"
#include "download/DownloadReasons.h"
#include "extract/DownloadBuilder.h"
#include "support/ScriptedLine.h"
#include "support/ScriptedZmodemSender.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova {
namespace {

using test::Bytes;

using test::VirtualClock;

using test::ScriptedLine;

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The 209-byte reply around a 200-byte payload, with its checksum (or a
// wrong one).
Bytes Reply(const Bytes& payload, bool goodChecksum = true) {
  Bytes reply(209, 0);
  const Bytes marker = Text("QSrep ");
  std::copy(marker.begin(), marker.end(), reply.begin());
  std::copy(payload.begin(), payload.begin() + static_cast<long>(std::min<std::size_t>(payload.size(), 200)),
            reply.begin() + 6);
  unsigned sum = 0;
  for (std::size_t i = 0; i < 207; ++i) sum += reply[i];
  if (!goodChecksum) ++sum;
  reply[207] = static_cast<std::uint8_t>(sum);
  reply[208] = static_cast<std::uint8_t>(sum >> 8);
  return reply;
}

// An 80-byte data status header of `family` with T and D.
Bytes Header(const std::string& family, std::uint16_t t, std::uint32_t d) {
  Bytes header(80, 0);
  std::copy(family.begin(), family.end(), header.begin());
  header[54] = static_cast<std::uint8_t>(t);
  header[55] = static_cast<std::uint8_t>(t >> 8);
  for (int i = 0; i < 4; ++i) header[56 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(d >> (8 * i));
  return header;
}

Bytes Numbered(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 3);
  return out;
}

std::string Request(const char* kind, int block) {
  std::string out(kind);
  out += static_cast<char>(block & 0xFF);
  out += static_cast<char>(block >> 8);
  return out;
}

// The request-protocol equipment: answers each request a few ticks later,
// whole or in pieces, with the faults a test asks for.
struct Equipment {
  Bytes header;
  Bytes index;
  Bytes data;
  int badChecksumOn = -1;    // this reply (counted from 0) has a wrong checksum
  int silentOn = -1;         // this request gets no answer
  int piecesOf = 1;          // each reply in this many pieces, one tick apart
  bool answerAhead = false;  // sends the first index reply right behind the header's
  int replies = 0;
  int requests = 0;
  std::vector<std::string> seen;

  Bytes Payload(const std::string& request) const {
    if (request == "PCreqH00") return header;
    const int block = static_cast<std::uint8_t>(request[6]) | static_cast<std::uint8_t>(request[7]) << 8;
    const Bytes& source = request.starts_with("PCreqI") ? index : data;
    Bytes payload(200, 0);
    const std::size_t from = static_cast<std::size_t>(block) * 200;
    for (std::size_t i = 0; i < 200 && from + i < source.size(); ++i) payload[i] = source[from + i];
    return payload;
  }
};

class DownloadStatus : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = temp_.path() + "/"; }

  CDlgDownloadStatus& Open(int kind, std::uint16_t port = 0, int openError = 0) {
    dialog_ = std::make_unique<CDlgDownloadStatus>(
        port, kind, folder_,
        [this, kind, openError]() -> std::unique_ptr<SerialLink> {
          auto line = std::make_unique<ScriptedLine>(clock_, openError);
          line_ = line.get();
          // The data logger's tests feed the sender's bytes themselves.
          if (farEnd) {
            farEnd(*line);
          } else if (kind == kEquipmentQuarn) {
            line->onWrite = [this](const Bytes& bytes) { Answer(bytes); };
          }
          return line;
        },
        std::string(), clock_, options);
    dialog_->OnInitDialog();
    return *dialog_;
  }

  // Runs as the hosts do, a millisecond at a time: the 50 ms timer while
  // it runs, and OnInput when the session watches the port and bytes have
  // come, or at the time it names.
  void RunLikeAHost(std::uint64_t limitMs = 600000) {
    std::uint64_t nextTick = clock_.now + CDlgDownloadStatus::kTickMs;
    const std::uint64_t end = clock_.now + limitMs;
    while (dialog_->TimerRunning() && clock_.now < end) {
      ++clock_.now;
      if (clock_.now >= nextTick) {
        dialog_->Tick();
        nextTick = clock_.now + CDlgDownloadStatus::kTickMs;
      } else if ((dialog_->WatchInput() && line_->Waiting() > 0) ||
                 (dialog_->WakeAtMs() && *dialog_->WakeAtMs() <= clock_.now)) {
        dialog_->OnInput();
      }
    }
  }

  void Answer(const Bytes& written) {
    const std::string request(written.begin(), written.end());
    equipment.seen.push_back(request);
    if (request == "PCreqEnd") return;
    if (equipment.requests++ == equipment.silentOn) return;
    const int number = equipment.replies++;
    Bytes reply = Reply(equipment.Payload(request), number != equipment.badChecksumOn);
    if (equipment.answerAhead && request == "PCreqH00") {
      const Bytes ahead = Reply(equipment.Payload(Request("PCreqI", 0)));
      reply.insert(reply.end(), ahead.begin(), ahead.end());
    }
    const std::size_t piece = (reply.size() + static_cast<std::size_t>(equipment.piecesOf) - 1) /
                              static_cast<std::size_t>(equipment.piecesOf);
    for (std::size_t i = 0, k = 0; i < reply.size(); i += piece, ++k) {
      line_->Feed(Bytes(reply.begin() + static_cast<long>(i),
                        reply.begin() + static_cast<long>(std::min(reply.size(), i + piece))),
                  clock_.now + 10 + 50 * k);
    }
  }

  // Ticks as the 50 ms timer would, while it runs, at most `limit` times.
  int RunTicks(int limit = 100000) {
    int ticks = 0;
    while (dialog_->TimerRunning() && ticks < limit) {
      clock_.now += CDlgDownloadStatus::kTickMs;
      dialog_->Tick();
      ++ticks;
    }
    return ticks;
  }

  Bytes FileBytes(const std::string& name) const { return test::ReadFileBytes(folder_ + name); }

  test::TempDir temp_;
  std::string folder_;
  VirtualClock clock_;
  ScriptedLine* line_ = nullptr;
  Equipment equipment;
  // Set: the far end instead of the equipment model.
  std::function<void(ScriptedLine&)> farEnd;
  CDlgDownloadStatus::Options options;
  std::unique_ptr<CDlgDownloadStatus> dialog_;
};

TEST_F(DownloadStatus, TheRequestsOfASmallDownloadAndTheFileTheyMake) {
  equipment.header = Header("QBX KE", 24, 450);
  equipment.index = Numbered(24, 1);
  equipment.data = Numbered(450, 7);
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  RunTicks();
  const std::vector<std::string> expected = {"PCreqH00",           Request("PCreqI", 0), Request("PCreqD", 0),
                                             Request("PCreqD", 1), Request("PCreqD", 2), "PCreqEnd"};
  EXPECT_EQ(equipment.seen, expected);
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuarnDone);
  EXPECT_EQ(dialog.StatusText(), "Quarn(tm) System reports downloaded.");
  EXPECT_EQ(dialog.ButtonLabel(), "OK");
  EXPECT_EQ(dialog.Title(), "Download Status");
  Bytes file = equipment.header;
  file.insert(file.end(), equipment.index.begin(), equipment.index.end());
  file.insert(file.end(), equipment.data.begin(), equipment.data.end());
  EXPECT_EQ(FileBytes("data.qn"), file);
  EXPECT_EQ(FileBytes("data.qn").size(), 554u);
  dialog.OnOK();
  EXPECT_EQ(dialog.DownloadedFile(), folder_ + "data.qn");
}

TEST_F(DownloadStatus, BlockNumbersRunToTheSizeOver200Inclusive) {
  struct Case {
    std::uint16_t t;
    std::uint32_t d;
    int indexBlocks;
    int dataBlocks;
  };
  for (const Case c : {Case{400, 0, 3, 1}, Case{0, 200, 1, 2}, Case{199, 401, 1, 3}}) {
    equipment = Equipment{};
    equipment.header = Header("QBX YF", c.t, c.d);
    equipment.index = Numbered(c.t, 2);
    equipment.data = Numbered(c.d, 9);
    Open(kEquipmentQuarn);
    RunTicks();
    int index = 0;
    int data = 0;
    for (const std::string& request : equipment.seen) {
      index += request.starts_with("PCreqI");
      data += request.starts_with("PCreqD");
    }
    EXPECT_EQ(index, c.indexBlocks) << c.t;
    EXPECT_EQ(data, c.dataBlocks) << c.d;
    EXPECT_EQ(FileBytes("data.qn").size(), 80u + c.t + c.d);
    dialog_->OnOK();
  }
}

TEST_F(DownloadStatus, AZvkHeaderGoesStraightToTheData) {
  equipment.header = Header("Zvk KE", 0, 300);
  equipment.data = Numbered(300, 4);
  Open(kEquipmentQuarn);
  RunTicks();
  const std::vector<std::string> expected = {"PCreqH00", Request("PCreqD", 0), Request("PCreqD", 1), "PCreqEnd"};
  EXPECT_EQ(equipment.seen, expected);
  EXPECT_EQ(FileBytes("data.qn").size(), 380u);
}

TEST_F(DownloadStatus, AWrongHeaderChecksumAsksAgainWithoutARetry) {
  equipment.header = Header("Zvk KE", 0, 10);
  equipment.data = Numbered(10, 4);
  equipment.badChecksumOn = 0;
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  std::vector<std::string> texts;
  while (dialog.TimerRunning() && equipment.seen.size() < 2) {
    clock_.now += 50;
    dialog.Tick();
    texts.push_back(dialog.StatusText());
  }
  EXPECT_EQ(equipment.seen, (std::vector<std::string>{"PCreqH00", "PCreqH00"}));
  EXPECT_EQ(texts.back(), "Waiting for Quarn(tm) System... (0)");
  EXPECT_EQ(dialog.Retries(), 0);
  RunTicks();
  EXPECT_EQ(FileBytes("data.qn").size(), 90u);
}

TEST_F(DownloadStatus, ASilentEquipmentIsAskedAgainAfterElevenTicks) {
  equipment.header = Header("Zvk KE", 0, 10);
  equipment.data = Numbered(10, 4);
  equipment.silentOn = 0;
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  int tick = 0;
  std::vector<int> requestTicks;
  while (dialog.TimerRunning() && tick < 100) {
    clock_.now += 50;
    const std::size_t before = equipment.seen.size();
    dialog.Tick();
    ++tick;
    if (equipment.seen.size() > before) requestTicks.push_back(tick);
    if (requestTicks.size() == 2) break;
  }
  // Set-up on tick 1, the request on tick 2, eleven ticks without a reply,
  // the same request again on the thirteenth tick after it.
  ASSERT_EQ(requestTicks.size(), 2u);
  EXPECT_EQ(requestTicks[0], 2);
  EXPECT_EQ(requestTicks[1], 2 + 12);
  EXPECT_EQ(dialog.Retries(), 1);
  EXPECT_EQ(dialog.StatusText(), "Waiting for Quarn(tm) System... (1)");
  RunTicks();
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuarnDone);
}

TEST_F(DownloadStatus, RepliesInPiecesAreAssembled) {
  equipment.header = Header("QBX KE", 24, 450);
  equipment.index = Numbered(24, 1);
  equipment.data = Numbered(450, 7);
  equipment.piecesOf = 6;  // the last piece comes six ticks after the first
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  RunTicks();
  EXPECT_EQ(dialog.Retries(), 0);
  EXPECT_EQ(equipment.seen.size(), 6u);
  EXPECT_EQ(FileBytes("data.qn").size(), 554u);
}

TEST_F(DownloadStatus, BytesAfterACompleteReplyStartTheNextOne) {
  equipment.header = Header("QBX KE", 24, 10);
  equipment.index = Numbered(24, 1);
  equipment.data = Numbered(10, 7);
  equipment.answerAhead = true;
  equipment.silentOn = 1;  // the index request itself is not answered
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  RunTicks();
  // The index reply that came early was taken: no request was repeated.
  EXPECT_EQ(equipment.seen,
            (std::vector<std::string>{"PCreqH00", Request("PCreqI", 0), Request("PCreqD", 0), "PCreqEnd"}));
  EXPECT_EQ(dialog.Retries(), 0);
  EXPECT_EQ(FileBytes("data.qn").size(), 114u);
}

TEST_F(DownloadStatus, AnUnknownFamilyEndsInTheErrorStateKeepingTheHeader) {
  equipment.header = Header("Abc", 0, 10);
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  RunTicks();
  EXPECT_EQ(dialog.StatusText(), "Invalid file format!");
  EXPECT_EQ(dialog.Title(), "ERROR");
  EXPECT_EQ(dialog.ButtonLabel(), "OK");
  EXPECT_EQ(FileBytes("data.qn").size(), 80u);
  // Closing keeps the file: the extraction then says what is wrong with it.
  dialog.OnCancel();
  EXPECT_EQ(dialog.DownloadedFile(), folder_ + "data.qn");
}

TEST_F(DownloadStatus, CancelBeforeTheEndForgetsTheFileAndSendsNothingMore) {
  equipment.header = Header("QBX KE", 24, 450);
  equipment.index = Numbered(24, 1);
  equipment.data = Numbered(450, 7);
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  // Into the data blocks: the first one has been asked for.
  while (dialog.TimerRunning() && dialog.Step() != CDlgDownloadStatus::kStepDataReply) {
    clock_.now += CDlgDownloadStatus::kTickMs;
    dialog.Tick();
  }
  ASSERT_EQ(dialog.Step(), CDlgDownloadStatus::kStepDataReply);
  const std::size_t sent = equipment.seen.size();
  dialog.OnCancel();
  EXPECT_TRUE(dialog.DownloadedFile().empty());
  EXPECT_TRUE(dialog.Closed());
  EXPECT_FALSE(dialog.TimerRunning());
  dialog.Tick();
  EXPECT_EQ(equipment.seen.size(), sent);
  // What came so far stays in the download folder.
  EXPECT_GE(FileBytes("data.qn").size(), 80u);
  EXPECT_LT(FileBytes("data.qn").size(), 554u);
}

TEST_F(DownloadStatus, SetUpTextsAndFailures) {
  struct Case {
    int equipment;
    std::uint16_t port;
    int openError;
    bool missingFolder;
    std::string firstText;
    std::string finalText;
    std::string reason;  // the second line; "<folder>" stands for the download folder
  };
  const std::vector<Case> cases = {
      {kEquipmentQuarn, 2, linkerr::kPortNotAvailable, false, "Setting up COM3...",
       "Could not open COM3.  (Error Code: -828)",
       "the port is not available: check the port setting or the Serial Devices dialog"},
      {kEquipmentQuarn, 0, linkerr::kPortInUse, false, "Setting up COM1...", "Could not open COM1.  (Error Code: -838)",
       "the port is already in use by this program: wait until its other transfer has ended, then choose Download "
       "again"},
      {kEquipmentQuarn, 3, 0, true, "Setting up COM4...", "Could not open Quarn(tm) System output file!'",
       "<folder>data.qn could not be created (No such file or directory): check that the download folder can be "
       "written"},
      {7, 1, 0, false, "Setting up COM2...", "Unknown equipment type!", ""},
  };
  for (const Case& c : cases) {
    if (c.missingFolder) folder_ = temp_.path() + "/missing/";
    CDlgDownloadStatus& dialog = Open(c.equipment, c.port, c.openError);
    EXPECT_EQ(dialog.StatusText(), c.firstText);
    RunTicks();
    EXPECT_EQ(dialog.StatusText(), c.finalText);
    std::string reason = c.reason;
    if (const auto at = reason.find("<folder>"); at != std::string::npos) reason.replace(at, 8, folder_);
    EXPECT_EQ(dialog.Reason(), reason);
    EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepError);
    EXPECT_EQ(dialog.Title(), "ERROR");
    EXPECT_EQ(dialog.ButtonLabel(), "OK");
    dialog.OnOK();
    if (c.openError != 0) {
      EXPECT_TRUE(dialog.DownloadedFile().empty());
    }
    folder_ = temp_.path() + "/";
  }
}

TEST_F(DownloadStatus, EachBlockIsTakenAndTheNextAskedForInOneTick) {
  equipment.header = Header("Zvk KE", 0, 300);
  equipment.data = Numbered(300, 4);
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  std::vector<CDlgDownloadStatus::StepName> steps;
  std::vector<std::size_t> requests;
  while (dialog.TimerRunning()) {
    clock_.now += CDlgDownloadStatus::kTickMs;
    dialog.Tick();
    steps.push_back(dialog.Step());
    requests.push_back(equipment.seen.size());
  }
  // Set-up; the header request; the header taken and data block 0 asked
  // for; block 0 taken and block 1 asked for; block 1 taken and the end
  // sent; the done state.
  using S = CDlgDownloadStatus;
  EXPECT_EQ(steps, (std::vector<S::StepName>{S::kStepHeaderRequest, S::kStepHeaderReply, S::kStepDataReply,
                                             S::kStepDataReply, S::kStepQuarnDone, S::kStepQuarnDone}));
  EXPECT_EQ(requests, (std::vector<std::size_t>{0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(dialog.StatusText(), "Quarn(tm) System reports downloaded.");
  EXPECT_EQ(dialog.ProgressText(), "block 2 of 2");
  EXPECT_EQ(dialog.ProgressFraction(), 1.0);
}

TEST_F(DownloadStatus, ACapturedDuplicatedByteStallNowEndsWithTheWholeFile) {
  const std::string text = [] {
    std::ifstream in(std::string(KESTROVA_DOWNLOAD_TEST_DIR) + "/duplicated-byte-stall.trace");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }();
  const auto trace = ParseTrace(text);
  ASSERT_TRUE(trace.has_value());
  std::vector<Bytes> recordedWrites;
  for (const TraceEntry& entry : *trace) {
    if (entry.sent) recordedWrites.push_back(entry.bytes);
  }
  farEnd = [&trace](ScriptedLine& line) { line.Replay(*trace); };
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  RunLikeAHost(60000);
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuarnDone);
  EXPECT_EQ(line_->writes, recordedWrites);
  EXPECT_EQ(line_->RepliesLeft(), 0u);
  // The file the simulator served: the "Zvk KE" sample download.
  std::vector<std::string> written;
  ASSERT_EQ(WriteSampleDownloads(temp_.path() + "/served", written), 0);
  EXPECT_EQ(FileBytes("data.qn"), test::ReadFileBytes(temp_.path() + "/served/quarn-zvk-ke/data.qn"));
}

TEST_F(DownloadStatus, GarbageKeepsTheHintAndTheTimeOfTheLastValidReply) {
  equipment.header = Header("Zvk KE", 0, 10);
  equipment.data = Numbered(10, 4);
  bool garbage = true;
  farEnd = [this, &garbage](ScriptedLine& line) {
    line.onWrite = [this, &garbage](const Bytes& bytes) {
      if (!garbage) {
        Answer(bytes);
        return;
      }
      equipment.seen.emplace_back(bytes.begin(), bytes.end());
      line_->Feed(Bytes(209, 0x55), clock_.now + 10);
    };
  };
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  const std::uint64_t start = clock_.now;
  RunLikeAHost(9000);
  EXPECT_EQ(dialog.Reason(), "");
  RunLikeAHost(2000);
  EXPECT_GT(equipment.seen.size(), 20u);
  // Since the protocol began, at the set-up tick.
  EXPECT_EQ(dialog.LastValidReplyAtMs(), start + CDlgDownloadStatus::kTickMs);
  EXPECT_EQ(dialog.Reason(),
            "no valid reply from the equipment for over 10 s: check the cable, the port setting and that the "
            "equipment is switched on");
  EXPECT_EQ(dialog.StatusText(), "Waiting for Quarn(tm) System... (0)");
  garbage = false;
  RunLikeAHost();
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuarnDone);
  EXPECT_EQ(dialog.Reason(), "");
  EXPECT_GT(dialog.LastValidReplyAtMs(), start + 11000);
}

TEST_F(DownloadStatus, VerifyModeAsksForEveryBlockTwice) {
  equipment.header = Header("QBX KE", 24, 250);
  equipment.index = Numbered(24, 1);
  equipment.data = Numbered(250, 7);
  options.verifyBlocks = true;
  CDlgDownloadStatus& dialog = Open(kEquipmentQuarn);
  RunLikeAHost();
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuarnDone);
  EXPECT_EQ(equipment.seen, (std::vector<std::string>{"PCreqH00", "PCreqH00", Request("PCreqI", 0),
                                                      Request("PCreqI", 0), Request("PCreqD", 0), Request("PCreqD", 0),
                                                      Request("PCreqD", 1), Request("PCreqD", 1), "PCreqEnd"}));
  EXPECT_EQ(FileBytes("data.qn").size(), 80u + 24u + 250u);
}

// --- The data logger's ZMODEM download.

using Sender = test::ScriptedZmodemSender;

TEST_F(DownloadStatus, ALoggerThatOffersNothingStillHandsOnReportDat) {
  test::TempDir elsewhere;
  temp_.Write("Report.v~~", Bytes(52, 1));
  const auto previous = std::filesystem::current_path();
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  clock_.now += 50;
  dialog.Tick();  // set-up
  EXPECT_EQ(dialog.StatusText(), "See Quillet(tm) Display for Status.");
  Sender sender;
  line_->Feed(sender.Hex(zm::kZrqinit), clock_.now + 500);
  line_->Feed(sender.Hex(zm::kZfin), clock_.now + 1000);
  clock_.now += 50;
  dialog.Tick();  // prepare
  EXPECT_FALSE(dialog.ButtonVisible());
  EXPECT_TRUE(dialog.WaitTextVisible());
  EXPECT_EQ(dialog.WaitText(), "Please Wait...");
  clock_.now += 50;
  dialog.Tick();  // receive
  EXPECT_EQ(dialog.StatusText(), "Quillet(tm) reports downloaded.");
  EXPECT_TRUE(dialog.ButtonVisible());
  EXPECT_FALSE(dialog.WaitTextVisible());
  EXPECT_EQ(dialog.ButtonLabel(), "OK");
  // The earlier version file is gone; the caller's folder is its own again.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "Report.v~~"));
  EXPECT_EQ(std::filesystem::current_path(), previous);
  RunTicks();
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuilletDone);
  EXPECT_FALSE(dialog.TimerRunning());
  dialog.OnOK();
  EXPECT_EQ(dialog.DownloadedFile(), folder_ + "Report.dat");
}

TEST_F(DownloadStatus, OneBadHeaderEndsTheLoggersDownload) {
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  RunTicks(2);
  Sender sender;
  Bytes offer = sender.Offer("Report.dat", 10);
  offer[5] ^= 0x01;  // inside the binary ZFILE header: its check fails
  line_->Feed(sender.Hex(zm::kZrqinit), clock_.now + 100);
  line_->Feed(offer, clock_.now + 200);
  RunTicks();
  EXPECT_EQ(dialog.StatusText(), "Zmodem download error (-908)");
  // The logger was heard: it is the line that failed.
  EXPECT_EQ(dialog.Reason(), "too many errors on the line: check the cable, then choose Download again");
  EXPECT_EQ(dialog.Title(), "ERROR");
  dialog.OnOK();
  EXPECT_TRUE(dialog.DownloadedFile().empty());
}

TEST_F(DownloadStatus, ALoggerThatNeverStartsIsToldApartFromABadLine) {
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  RunTicks();  // nothing comes: the receive waits ten seconds for a header
  EXPECT_EQ(dialog.StatusText(), "Zmodem download error (-908)");
  EXPECT_EQ(dialog.Reason(),
            "no answer from the data logger within 10 s: start the transfer on the logger, then choose Download "
            "again");
}

TEST_F(DownloadStatus, ALoggerThatCancelsIsSaidToHaveCancelled) {
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  RunTicks(2);
  Sender sender;
  line_->Feed(sender.Hex(zm::kZrqinit), clock_.now + 100);
  line_->Feed(Bytes(8, zm::kCan), clock_.now + 300);
  RunTicks();
  EXPECT_EQ(dialog.StatusText(), "Zmodem download error (-914)");
  EXPECT_EQ(dialog.Reason(),
            "the sender cancelled: start the transfer on the logger again, then choose Download again");
}

TEST_F(DownloadStatus, OffersThatAreNotTakenAreSaidAfterTheStatusText) {
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  RunTicks(2);
  Sender sender;
  line_->Feed(sender.Hex(zm::kZrqinit), clock_.now + 100);
  line_->Feed(sender.Offer("..", 10), clock_.now + 200);
  line_->Feed(sender.Offer(".", 10), clock_.now + 300);
  line_->Feed(sender.Offer("", 10), clock_.now + 400);
  line_->Feed(sender.Offer(std::string(150, 'L'), 10), clock_.now + 500);
  line_->Feed(sender.Hex(zm::kZfin), clock_.now + 600);
  RunTicks();
  EXPECT_EQ(dialog.StatusText(), "Quillet(tm) reports downloaded.");
  EXPECT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuilletDone);
  // None of them names a file in the download folder; each is said with
  // its reason, as the receive gives it.
  EXPECT_EQ(dialog.Reason(),
            "the logger offered files that were not taken: \"..\" (the name of a folder, not of a file), \".\" (the "
            "name of a folder, not of a file), \"\" (an empty name), \"" +
                std::string(40, 'L') + "...\" (a name longer than 143 characters)");
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// Where the process stands while the logger's files come in.
class CurrentDirectoryWatch final : public ReceiveObserver {
 public:
  void OnReceiveProgress(const TransferStatus&) override { seen.insert(std::filesystem::current_path()); }
  bool CancelRequested() override { return false; }
  std::set<std::filesystem::path> seen;
};

TEST_F(DownloadStatus, TheLoggersFilesGoIntoTheDownloadFolderWhileTheCurrentDirectoryStays) {
  test::TempDir elsewhere;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  CurrentDirectoryWatch watch;
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  dialog.SetReceiveObserver(&watch);
  RunTicks(2);
  Sender sender;
  const Bytes file = {'R', 'e', 'p', 'o', 'r', 't', 0x18, 0x11, 0x0D, '!'};
  line_->Feed(sender.Hex(zm::kZrqinit), clock_.now + 100);
  line_->Feed(sender.Offer("Report.dat", file.size()), clock_.now + 200);
  line_->Feed(sender.Data(file), clock_.now + 300);
  line_->Feed(sender.Hex(zm::kZfin), clock_.now + 400);
  RunTicks();
  const auto after = std::filesystem::current_path();
  std::filesystem::current_path(previous);
  EXPECT_EQ(dialog.StatusText(), "Quillet(tm) reports downloaded.");
  EXPECT_EQ(FileBytes("Report.dat"), file);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  // Not even for the length of the receive does the process move.
  EXPECT_EQ(watch.seen, (std::set<std::filesystem::path>{elsewhere.path()}));
  EXPECT_EQ(after, std::filesystem::path(elsewhere.path()));
}

class CancelAtOnce final : public ReceiveObserver {
 public:
  void OnReceiveProgress(const TransferStatus&) override { ++progress; }
  bool CancelRequested() override { return progress > 3; }
  int progress = 0;
};

TEST_F(DownloadStatus, TheReceiveReportsProgressAndCanBeCancelled) {
  CancelAtOnce observer;
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  dialog.SetReceiveObserver(&observer);
  RunTicks();
  EXPECT_GT(observer.progress, 3);
  EXPECT_EQ(dialog.StatusText(), "Zmodem download error (-1)");
  // The sender is told to stop: ten CANs and ten backspaces.
  Bytes sent;
  for (const Bytes& write : line_->writes) sent.insert(sent.end(), write.begin(), write.end());
  const Bytes cancel = [] {
    Bytes c(10, 0x18);
    c.insert(c.end(), 10, 0x08);
    return c;
  }();
  EXPECT_NE(std::search(sent.begin(), sent.end(), cancel.begin(), cancel.end()), sent.end());
}

// Records when it was called, on the dialog's clock; cancels once the
// logger has been silent for `cancelAfterMs`.
class PaintWatch final : public ReceiveObserver {
 public:
  PaintWatch(const VirtualClock& clock, std::uint64_t cancelAfterMs)
      : clock_(clock), cancelAt_(clock.NowMs() + cancelAfterMs) {}
  void OnReceiveProgress(const TransferStatus&) override { calls.push_back(clock_.NowMs()); }
  bool CancelRequested() override { return clock_.NowMs() >= cancelAt_; }
  std::vector<std::uint64_t> calls;

 private:
  const VirtualClock& clock_;
  std::uint64_t cancelAt_;
};

TEST_F(DownloadStatus, ThroughALongSilenceTheHostIsCalledOftenEnoughToPaint) {
  CDlgDownloadStatus& dialog = Open(kEquipmentQuillet);
  RunTicks(2);  // set-up, prepare
  ASSERT_EQ(dialog.Step(), CDlgDownloadStatus::kStepQuilletReceive);
  PaintWatch watch(clock_, 6000);  // the logger says nothing for six seconds
  dialog.SetReceiveObserver(&watch);
  const std::uint64_t start = clock_.NowMs();
  dialog.Tick();
  ASSERT_GT(watch.calls.size(), 2U);
  // From the start of the receive to the cancel, never 50 ms without a call:
  // 20 paints a second at the least.
  std::uint64_t previous = start;
  std::uint64_t longest = 0;
  for (const std::uint64_t at : watch.calls) {
    if (at > start + 6000) break;
    longest = std::max(longest, at - previous);
    previous = at;
  }
  EXPECT_LE(longest, 50U);
  EXPECT_EQ(dialog.StatusText(), "Zmodem download error (-1)");
}

}  // namespace
}  // namespace kestrova
