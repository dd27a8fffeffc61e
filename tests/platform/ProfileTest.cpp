#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/MemoryProfile.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"

namespace kestrova {
namespace {

// --- MemoryProfile ---------------------------------------------------------------

TEST(MemoryProfileTest, MissingValuesGiveTheDefault) {
  MemoryProfile profile;
  EXPECT_EQ(profile.GetProfileInt("Settings", "Pressure Unit", 7), 7);
  EXPECT_EQ(profile.GetProfileString("Settings", "Report Folder", "/home/u/My Reports/"), "/home/u/My Reports/");
  EXPECT_FALSE(profile.Has("Settings", "Pressure Unit"));
  EXPECT_EQ(profile.WriteCount(), 0);
}

TEST(MemoryProfileTest, WritesAreReadBackAndCounted) {
  MemoryProfile profile;
  profile.WriteProfileInt("Settings", "Serial Port", 3);
  profile.WriteProfileInt("Settings", "Serial Port", -2);
  profile.WriteProfileString("Settings", "Report Folder", "/data/Reports/");
  EXPECT_EQ(profile.GetProfileInt("Settings", "Serial Port", 0), -2);
  EXPECT_EQ(profile.GetProfileString("Settings", "Serial Port", ""), "-2");
  EXPECT_EQ(profile.GetProfileString("Settings", "Report Folder", ""), "/data/Reports/");
  EXPECT_TRUE(profile.Has("Settings", "Report Folder"));
  EXPECT_EQ(profile.WriteCount(), 3);
}

TEST(MemoryProfileTest, SectionsAndKeysAreSeparate) {
  MemoryProfile profile;
  profile.WriteProfileInt("Settings", "Date Format", 1);
  EXPECT_EQ(profile.GetProfileInt("Other", "Date Format", 0), 0);
  EXPECT_EQ(profile.GetProfileInt("Settings", "date format", 0), 0);
  EXPECT_FALSE(profile.Has("Other", "Date Format"));
}

TEST(MemoryProfileTest, SeedingIsNoWrite) {
  MemoryProfile profile;
  profile.Seed("Settings", "Pressure Unit", "2");
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_TRUE(profile.Has("Settings", "Pressure Unit"));
  EXPECT_EQ(profile.GetProfileInt("Settings", "Pressure Unit", 0), 2);
}

TEST(MemoryProfileTest, TextThatIsNoIntegerGivesTheDefault) {
  const struct {
    std::string stored;
    int expected;
  } cases[] = {
      {"5", 5},   {"-3", -3},   {"0", 0},   {"2147483647", 2147483647}, {"", 9},
      {"bar", 9}, {"12abc", 9}, {"1.5", 9}, {"99999999999", 9},
  };
  for (const auto& c : cases) {
    MemoryProfile profile;
    profile.Seed("Settings", "Pressure Unit", c.stored);
    EXPECT_EQ(profile.GetProfileInt("Settings", "Pressure Unit", 9), c.expected) << "'" << c.stored << "'";
  }
}

// --- OverlayProfile --------------------------------------------------------------

class OverlayProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stored.Seed("Settings", "Pressure Unit", "1");
    stored.Seed("Settings", "Date Format", "1");
    stored.Seed("Settings", "Report Folder", "/stored/");
  }
  MemoryProfile stored;
  OverlayProfile overlay{stored};
};

TEST_F(OverlayProfileTest, OverridesAreReadFirstThenTheStoredValues) {
  overlay.Override("Settings", "Pressure Unit", "2");
  overlay.Override("Settings", "Report Folder", "/run/");
  EXPECT_EQ(overlay.GetProfileInt("Settings", "Pressure Unit", 0), 2);
  EXPECT_EQ(overlay.GetProfileString("Settings", "Report Folder", ""), "/run/");
  EXPECT_EQ(overlay.GetProfileInt("Settings", "Date Format", 0), 1);
  EXPECT_EQ(overlay.GetProfileInt("Settings", "Serial Port", 3), 3);
  // The stored settings are untouched by an override.
  EXPECT_EQ(stored.GetProfileInt("Settings", "Pressure Unit", 0), 1);
  EXPECT_EQ(stored.GetProfileString("Settings", "Report Folder", ""), "/stored/");
}

TEST_F(OverlayProfileTest, WritesStayInTheOverlay) {
  overlay.WriteProfileInt("Settings", "Date Format", 0);
  overlay.WriteProfileInt("Settings", "Serial Port", 2);
  overlay.WriteProfileString("Settings", "Report Folder", "/written/");

  EXPECT_EQ(overlay.GetProfileInt("Settings", "Date Format", 9), 0);
  EXPECT_EQ(overlay.GetProfileInt("Settings", "Serial Port", 9), 2);
  EXPECT_EQ(overlay.GetProfileString("Settings", "Report Folder", ""), "/written/");

  EXPECT_EQ(stored.WriteCount(), 0);
  EXPECT_EQ(stored.GetProfileInt("Settings", "Date Format", 9), 1);
  EXPECT_FALSE(stored.Has("Settings", "Serial Port"));
  EXPECT_EQ(stored.GetProfileString("Settings", "Report Folder", ""), "/stored/");
}

TEST_F(OverlayProfileTest, AWriteReplacesAnOverride) {
  overlay.Override("Settings", "Pressure Unit", "2");
  overlay.WriteProfileInt("Settings", "Pressure Unit", 0);
  EXPECT_EQ(overlay.GetProfileInt("Settings", "Pressure Unit", 9), 0);
  EXPECT_EQ(stored.GetProfileInt("Settings", "Pressure Unit", 9), 1);
}

// --- StreamPrompts ---------------------------------------------------------------

TEST(StreamPromptsTest, FormatLineIsCaptionColonText) {
  const struct {
    Prompt prompt;
    std::string expected;
  } cases[] = {
      {{"Attempted to read pass end-of-data.", "Unable to read data in memory"},
       "Unable to read data in memory: Attempted to read pass end-of-data."},
      {{"No report files were found.", ""}, "Tovrane Kestrova: No report files were found."},
      {{"", "Caption"}, "Caption: "},
      {{"First line\nsecond line", "Download"}, "Download: First line / second line"},
      {{"a\n\nb\n", ""}, "Tovrane Kestrova: a /  / b / "},
      // Windows-1252 texts become UTF-8 in the caption and in the text.
      {{"Heater at 425\xB0"
        "F, 30.39 cm\xB2",
        "Kg/cm\xB2"},
       "Kg/cm\xC2\xB2: Heater at 425\xC2\xB0"
       "F, 30.39 cm\xC2\xB2"},
      {{"\xA9 2026 \x80", ""}, "Tovrane Kestrova: \xC2\xA9 2026 \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StreamPrompts::FormatLine(c.prompt), c.expected);
  }
}

TEST(StreamPromptsTest, ShowWritesOneLineAndAnswersYesOrOk) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  ASSERT_NE(out, nullptr);
  {
    StreamPrompts prompts(out);
    EXPECT_EQ(prompts.Message("Done.\nSee the folder.", "Extract"), PromptAnswer::Ok);
    EXPECT_EQ(prompts.Show({"Overwrite?", "", PromptIcon::Question, PromptButtons::YesNo}), PromptAnswer::Yes);
    EXPECT_EQ(prompts.Show({"Go on?", "Q", PromptIcon::Question, PromptButtons::YesNoCancel}), PromptAnswer::Yes);
    EXPECT_EQ(prompts.Show({"Cancel?", "Q", PromptIcon::None, PromptButtons::OkCancel}), PromptAnswer::Ok);
  }
  std::fclose(out);
  const std::string written(buffer, size);
  std::free(buffer);
  EXPECT_EQ(written,
            "Extract: Done. / See the folder.\n"
            "Tovrane Kestrova: Overwrite?\n"
            "Q: Go on?\n"
            "Q: Cancel?\n");
}

}  // namespace
}  // namespace kestrova
