// Two programs scanning the same folder into the same register at the same
// moment: every joint and every file must be there once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "StoreKinds.h"
#include "report/RecordBuilder.h"
#include "support/ProgramRun.h"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

constexpr int kJoints = 300;
constexpr int kCopies = 30;  // joints downloaded a second time, into another folder

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Record(int joint) {
  ControllerFields f;
  f.head.jointNumber = joint;
  f.head.jobNumber = "J-" + std::to_string(joint);
  return RecordBuilder::Controller(f);
}

class TwoProcesses : public ::testing::TestWithParam<StoreKind> {};

TEST_P(TwoProcesses, ScanningTheSameFolderAtOnceListsEachJointAndEachFileOnce) {
  TempDir dir;
  const std::string reports = dir.File("reports");
  for (int joint = 1; joint <= kJoints; ++joint) {
    WriteBytes(fs::path(reports) / "day-1" / ("j" + std::to_string(joint) + ".wdx"), Record(joint));
  }
  for (int joint = 1; joint <= kCopies; ++joint) {
    WriteBytes(fs::path(reports) / "day-1-again" / ("j" + std::to_string(joint) + ".wdx"), Record(joint));
  }
  const std::string location = NewRegister(GetParam(), dir);
  ASSERT_FALSE(location.empty());
  const FixedClock clock{TestNow()};
  const StoreIdentity identity{"inspector", "bench-1"};

  // Both children open the new register (creating its schema at once) and
  // scan when the parent lets them go together.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) ::_exit(3);
      int status = 0;
      std::string error;
      auto store = OpenStore(GetParam(), location, identity, clock, status, error);
      if (status != 0) {
        std::fprintf(stderr, "open: %s\n", error.c_str());
        ::_exit(1);
      }
      ScanSummary summary;
      status = store->Scan(reports, summary);
      if (status != 0) std::fprintf(stderr, "scan: %s\n", store->LastError().c_str());
      ::_exit(status == 0 ? 0 : 2);
    }
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  ::close(go[1]);
  for (const pid_t child : children) EXPECT_EQ(WaitForExit(child, seconds(50)), 0);

  int status = 0;
  std::string error;
  auto store = OpenStore(GetParam(), location, identity, clock, status, error);
  ASSERT_EQ(status, 0) << error;
  JointCounts counts;
  ASSERT_EQ(store->Count({}, counts), 0) << store->LastError();
  EXPECT_EQ(counts.joints, kJoints);
  EXPECT_EQ(counts.duplicates, kCopies);
  JointQuery all;
  all.sortBy = JointColumn::Joint;
  all.limit = 10 * kJoints;
  std::vector<JointEntry> joints;
  ASSERT_EQ(store->Query(all, joints), 0) << store->LastError();
  ASSERT_EQ(joints.size(), static_cast<std::size_t>(kJoints));
  std::size_t files = 0;
  for (int i = 0; i < kJoints; ++i) {
    EXPECT_EQ(joints[static_cast<std::size_t>(i)].jointNumber, i + 1);
    EXPECT_EQ(joints[static_cast<std::size_t>(i)].fileCount, i < kCopies ? 2 : 1) << "joint " << i + 1;
    std::vector<FileEntry> of;
    ASSERT_EQ(store->FilesOf(joints[static_cast<std::size_t>(i)].id, of), 0);
    files += of.size();
  }
  EXPECT_EQ(files, static_cast<std::size_t>(kJoints + kCopies));
  // The texts of what both wrote are found (on SQLite through its trigram
  // indexes), each joint once: the copies' first files are in day-1-again.
  JointFilter day;
  day.folder = "day-1";
  JointFilter again;
  again.folder = "-again";
  for (const auto& [filter, expected] : {std::pair{day, kJoints}, std::pair{again, kCopies}}) {
    SCOPED_TRACE(filter.folder);
    JointQuery query = all;
    query.filter = filter;
    ASSERT_EQ(store->Query(query, joints), 0) << store->LastError();
    EXPECT_EQ(joints.size(), static_cast<std::size_t>(expected));
    ASSERT_EQ(store->Count(filter, counts), 0) << store->LastError();
    EXPECT_EQ(counts.joints, expected);
  }
  // And a third scan after both finds everything in its place.
  ScanSummary summary;
  ASSERT_EQ(store->Scan(reports, summary), 0) << store->LastError();
  EXPECT_EQ(summary.unchanged, kJoints + kCopies);
  EXPECT_EQ(summary.read, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoProcesses, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), KindName);

}  // namespace
}  // namespace kestrova::test
