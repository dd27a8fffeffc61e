// kestrova-cli zmodem receive in-process over a pseudo-terminal, with a
// scripted sender at the other end: where the files go, and what is said
// about offers that are not taken.
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "comlink/LinkChannel.h"
#include "platform/MemoryProfile.h"
#include "support/PtyPair.h"
#include "support/ScriptedLine.h"
#include "support/ScriptedZmodemSender.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"
#include "zmodem/ZmodemTransfer.h"

namespace kestrova {
namespace {

using test::Bytes;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Encoder = test::ScriptedZmodemSender;

// Reads what the receiver writes until it has said ZRINIT (a hex header
// of type 01), for at most ten seconds.
bool AwaitReceiverInit(int master) {
  std::string seen;
  for (int waited = 0; waited < 100; ++waited) {
    pollfd wait{master, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find("\x18"
                  "B01") != std::string::npos)
      return true;
  }
  return false;
}

std::string ProcessDirectory() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/cwd", path.data(), path.size());
  path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return path;
}

TEST(ZmodemReceiveCommand, FilesGoIntoTheFolderGivenAndOffersNotTakenAreSaid) {
  test::TempDir dir;
  const std::string cwd = dir.File("cwd");
  std::filesystem::create_directory(cwd);
  // An earlier command of the same run may have left the process in a
  // folder that is gone by now.
  std::error_code gone;
  std::filesystem::path previous = std::filesystem::current_path(gone);
  if (gone) previous = dir.path();
  std::filesystem::current_path(cwd);
  test::PtyPair pty;
  std::string cwdWhileReceiving;
  bool heard = false;
  std::thread sender([&] {
    heard = AwaitReceiverInit(pty.Master());
    if (!heard) return;
    cwdWhileReceiving = ProcessDirectory();
    Encoder e;
    pty.Send(e.Offer("..", 10) + e.Offer("", 10) + e.Offer("A.DAT", 3) + e.Data({0x18, 0x11, 'z'}) + e.Hex(zm::kZfin) +
             Bytes{'O', 'O'});
  });
  MemoryProfile profile;
  const test::CliRun run =
      test::RunCliInProcess({"zmodem", "receive", "--device", pty.SlavePath(), "--dir", dir.File("rx")}, profile);
  sender.join();
  const auto after = std::filesystem::current_path();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(heard);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::ReadFileBytes(dir.File("rx/A.DAT")), (Bytes{0x18, 0x11, 'z'}));
  EXPECT_NE(run.err.find("Offered file not taken: \"..\" (the name of a folder, not of a file)\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Offered file not taken: \"\" (an empty name)\n"), std::string::npos) << run.err;
  // The process stays where it was, during the receive and after it.
  EXPECT_EQ(cwdWhileReceiving, std::filesystem::canonical(cwd).string());
  EXPECT_EQ(after, std::filesystem::path(cwd));
  EXPECT_TRUE(std::filesystem::is_empty(cwd));
}

}  // namespace
}  // namespace kestrova
