// The data logger simulator's pure parts: its options and the report set
// it builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillet-sim/LoggerSet.h"
#include "quillet-sim/Options.h"

namespace kestrova::quilletsim {
namespace {

ParsedOptions Parse(std::vector<std::string> args) {
  return ParseOptions(args);
}

TEST(QuilletSimOptions, ValuesAndDefaults) {
  ParsedOptions parsed = Parse({"--device", "/dev/ttyS1", "--records", "4"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->device, "/dev/ttyS1");
  EXPECT_EQ(parsed.options->records, 4);
  EXPECT_EQ(parsed.options->base, "Report");
  EXPECT_FALSE(parsed.options->baud);
  EXPECT_FALSE(parsed.options->noVersion);

  parsed = Parse({"--device=/dev/pts/2", "--baud=115200", "--dir", "/srv/set", "--name", "Site3"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->baud, 115200);
  EXPECT_EQ(parsed.options->dir, "/srv/set");
  EXPECT_FALSE(parsed.options->records);
  EXPECT_EQ(parsed.options->base, "Site3");

  parsed = Parse({"--device", "d", "--records", "0", "--no-version"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->records, 0);
  EXPECT_TRUE(parsed.options->noVersion);
}

TEST(QuilletSimOptions, BadUsageIsRefusedWithAReason) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--records", "3"}, "--device PATH is needed"},
      {{"--device", "d"}, "give either --dir DIR or --records N"},
      {{"--device", "d", "--dir", "x", "--records", "3"}, "give either --dir DIR or --records N"},
      {{"--device", "d", "--dir", "x", "--no-version"}, "--no-version goes with --records"},
      {{"--device", "d", "--records", "1001"}, "--records takes a count from 0 to 1000, not \"1001\""},
      {{"--device", "d", "--records", "two"}, "--records takes a count from 0 to 1000, not \"two\""},
      {{"--device", "d", "--records", "1", "--baud", "0"}, "--baud takes a rate from 50 to 4000000, not \"0\""},
      {{"--device", "d", "--records", "1", "--verbose"}, "unknown option \"--verbose\""},
      {{"--device", "d", "--records"}, "--records needs a value"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_FALSE(parsed.options) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
  // Base names the receiver would cut, or the sender's list would read
  // otherwise.
  for (const char* base : {"", ".", "..", "a/b", "a\\b", "C:x", "Re\"port", "Rep*", "Rep?", "Rep[1]"}) {
    const ParsedOptions parsed = Parse({"--device", "d", "--records", "1", "--name", base});
    EXPECT_FALSE(parsed.options) << base;
    EXPECT_TRUE(parsed.error.starts_with("--name takes a plain file name")) << base;
  }
  for (const char* base : {"Report", "Site 3", "job-4711_a", "x.y"}) EXPECT_TRUE(IsPlainBaseName(base)) << base;
}

TEST(QuilletSimSet, TheBuiltSetHoldsItsJointsInOrder) {
  const QuilletDownload download = LoggerDownload(4);
  ASSERT_EQ(download.records.size(), 4u);
  ASSERT_EQ(download.identification.size(), 52u);
  EXPECT_EQ(std::string(download.identification.begin(), download.identification.begin() + 6), "QBX WN");
  for (std::size_t k = 0; k < 4; ++k) {
    const std::vector<std::uint8_t>& r = download.records[k];
    ASSERT_GT(r.size(), 8u);
    // Packed record head: month, day, year, hour, minute, second, then the
    // joint number (s16).
    EXPECT_EQ(r[6] | r[7] << 8, static_cast<int>(k + 1)) << "record " << k;
    EXPECT_EQ(r[2], 26) << "record " << k;
  }
  EXPECT_NE(download.records[0], download.records[1]);

  const QuilletFiles files = BuildQuilletFiles(download);
  std::vector<SetFile> set = LoggerSetFiles("Site3", files, true);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].name, "Site3.dat");
  EXPECT_EQ(set[0].bytes, files.data);
  EXPECT_EQ(set[1].name, "Site3.inx");
  EXPECT_EQ(set[1].bytes, files.index);
  EXPECT_EQ(set[2].name, "Site3.v~~");
  EXPECT_EQ(set[2].bytes, files.version);
  set = LoggerSetFiles("Report", files, false);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[1].name, "Report.inx");
}

}  // namespace
}  // namespace kestrova::quilletsim
