// The data logger simulator program: it offers its set on one end of the
// line simulator and our own receiver, kestrova-cli zmodem receive, takes
// it at the other. Every wait is bounded.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quillet-sim/LoggerSet.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::seconds;

class QuilletSimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.File("config"));
    std::filesystem::create_directories(Tmp());
    line_ = std::make_unique<test::LineSimRun>(LINE_SIM_PATH, std::vector<std::string>{"--baud", "1000000"},
                                               dir_.File("line-sim.out"), dir_.File("line-sim.err"));
    ASSERT_TRUE(line_->Ready());
  }
  void TearDown() override {
    if (line_) line_->Stop();
  }

  // Runs the receiver on end B and the simulator on end A: both exit
  // statuses.
  std::pair<int, int> Transfer(std::vector<std::string> simOptions) {
    const std::string config = dir_.File("config");
    test::Program receiver({KESTROVA_CLI_PATH, "zmodem", "receive", "--device", line_->EndB(), "--dir", Received()},
                           dir_.File("rx.out"), dir_.File("rx.err"),
                           {"XDG_CONFIG_HOME=" + config, "HOME=" + config, "LC_ALL=C"});
    std::vector<std::string> argv = {QUILLET_SIM_PATH, "--device", line_->EndA()};
    argv.insert(argv.end(), simOptions.begin(), simOptions.end());
    test::Program sim(argv, dir_.File("sim.out"), SimErr(), {"TMPDIR=" + Tmp()});
    const int simStatus = sim.Wait(seconds(60));
    return {simStatus, receiver.Wait(seconds(30))};
  }
  std::string Received() const { return dir_.File("received"); }
  // The simulator's temporary folder goes here.
  std::string Tmp() const { return dir_.File("tmp"); }
  bool TmpIsEmpty() const { return std::filesystem::is_empty(Tmp()); }
  std::string SimErr() const { return dir_.File("sim.err"); }
  std::vector<std::string> ReceivedNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Received())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  Bytes ReceivedFile(const std::string& name) const { return test::ReadFileBytes(Received() + "/" + name); }

  test::TempDir dir_;
  std::unique_ptr<test::LineSimRun> line_;
};

TEST_F(QuilletSimProgram, OffersTheBuiltSetWhole) {
  const auto [sim, receiver] = Transfer({"--records", "3", "--baud", "115200"});
  EXPECT_EQ(sim, 0) << test::ReadText(SimErr());
  EXPECT_EQ(receiver, 0) << test::ReadText(dir_.File("rx.err"));

  const QuilletFiles expected = BuildQuilletFiles(quilletsim::LoggerDownload(3));
  EXPECT_EQ(ReceivedNames(), (std::vector<std::string>{"Report.dat", "Report.inx", "Report.v~~"}));
  EXPECT_EQ(ReceivedFile("Report.dat"), expected.data);
  EXPECT_EQ(ReceivedFile("Report.inx"), expected.index);
  EXPECT_EQ(ReceivedFile("Report.v~~"), expected.version);
  // As the extraction reads them: the marker 1, two more offsets, the
  // terminator; a 52-byte identification block of the logger.
  const Bytes index = ReceivedFile("Report.inx");
  ASSERT_EQ(index.size(), 16u);
  EXPECT_EQ(Bytes(index.begin(), index.begin() + 4), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(Bytes(index.end() - 4, index.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes version = ReceivedFile("Report.v~~");
  ASSERT_EQ(version.size(), 52u);
  EXPECT_EQ(std::string(version.begin(), version.begin() + 6), "QBX WN");

  const std::string err = test::ReadText(SimErr());
  EXPECT_NE(err.find("quillet-sim: sent Report.dat (" + std::to_string(expected.data.size()) +
                     " bytes), Report.inx (16 bytes), Report.v~~ (52 bytes)\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(TmpIsEmpty()) << "the built set is removed afterwards";
}

TEST_F(QuilletSimProgram, LeavesOutTheVersionFileUnderAnotherName) {
  const auto [sim, receiver] = Transfer({"--records", "2", "--no-version", "--name", "Site3"});
  EXPECT_EQ(sim, 0) << test::ReadText(SimErr());
  EXPECT_EQ(receiver, 0) << test::ReadText(dir_.File("rx.err"));
  const QuilletFiles expected = BuildQuilletFiles(quilletsim::LoggerDownload(2));
  EXPECT_EQ(ReceivedNames(), (std::vector<std::string>{"Site3.dat", "Site3.inx"}));
  EXPECT_EQ(ReceivedFile("Site3.dat"), expected.data);
  EXPECT_EQ(ReceivedFile("Site3.inx"), expected.index);
}

TEST_F(QuilletSimProgram, OffersTheSetFromAFolderAndNothingElse) {
  const std::string folder = dir_.File("set");
  std::filesystem::create_directories(folder);
  // Every byte value in the data, an index of two records (1, then 300,
  // then the terminator), a short version file; a stranger beside them.
  Bytes data(700);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37);
  const Bytes index = {1, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes version = {'Q', 'B', 'X', ' ', 'W', 'N', '0', '0', '0', '0'};
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("Report.dat", data);
  write("Report.inx", index);
  write("Report.v~~", version);
  write("Other.txt", {'x'});

  const auto [sim, receiver] = Transfer({"--dir", folder});
  EXPECT_EQ(sim, 0) << test::ReadText(SimErr());
  EXPECT_EQ(receiver, 0) << test::ReadText(dir_.File("rx.err"));
  EXPECT_EQ(ReceivedNames(), (std::vector<std::string>{"Report.dat", "Report.inx", "Report.v~~"}));
  EXPECT_EQ(ReceivedFile("Report.dat"), data);
  EXPECT_EQ(ReceivedFile("Report.inx"), index);
  EXPECT_EQ(ReceivedFile("Report.v~~"), version);
}

TEST_F(QuilletSimProgram, AFolderWithoutTheSetOffersNoFile) {
  const std::string folder = dir_.File("empty");
  std::filesystem::create_directories(folder);
  const auto [sim, receiver] = Transfer({"--dir", folder});
  EXPECT_EQ(sim, 0) << test::ReadText(SimErr());
  EXPECT_EQ(receiver, 0) << "a session with no file is a successful one";
  EXPECT_TRUE(ReceivedNames().empty());
  EXPECT_NE(test::ReadText(SimErr()).find("the session offers no file"), std::string::npos);
}

TEST_F(QuilletSimProgram, ASignalCancelsTheOfferAndStillRemovesTheBuiltSet) {
  // Nobody listens at the other end: the simulator waits for a receiver
  // until it is stopped.
  test::Program sim({QUILLET_SIM_PATH, "--device", line_->EndA(), "--records", "2"}, dir_.File("sim.out"), SimErr(),
                    {"TMPDIR=" + Tmp()});
  ASSERT_TRUE(sim.Started());
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  while (TmpIsEmpty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(test::milliseconds(10));
  }
  ASSERT_FALSE(TmpIsEmpty()) << "the built set is written before the offer";
  EXPECT_EQ(sim.Stop(SIGTERM, seconds(20)), 1);
  EXPECT_EQ(test::ReadText(SimErr()), "quillet-sim: stopped by a signal; the transfer was cancelled\n");
  EXPECT_TRUE(TmpIsEmpty());
}

TEST(QuilletSimProgramUsage, HelpBadUsageAndMissingDevicesOrFolders) {
  test::TempDir dir;
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), QUILLET_SIM_PATH);
    return test::RunToExit(args, dir.File("out"), dir.File("err"));
  };
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_TRUE(test::ReadText(dir.File("out")).starts_with("Usage: quillet-sim"));
  EXPECT_EQ(run({"--device", "/dev/null"}), 2);
  EXPECT_TRUE(
      test::ReadText(dir.File("err")).starts_with("quillet-sim: give either --dir DIR or --records N\n\nUsage:"));
  EXPECT_EQ(run({"--device", "/dev/kestrova-none", "--records", "1"}), 1);
  EXPECT_TRUE(test::ReadText(dir.File("err")).starts_with("quillet-sim: cannot open /dev/kestrova-none: "))
      << test::ReadText(dir.File("err"));
  EXPECT_EQ(run({"--device", "/dev/kestrova-none", "--dir", dir.File("no-such-folder")}), 1);
  EXPECT_EQ(test::ReadText(dir.File("err")), "quillet-sim: " + dir.File("no-such-folder") + " is no folder\n");
}

}  // namespace
}  // namespace kestrova
