// The folder-name dialog: which names it takes, the refusal and the
// confirmation question, Reset, and that only a confirmed valid name
// closes it.
#include "extract/FolderNameDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "support/RecordingPrompts.h"

namespace kestrova {
namespace {

const char* const kInvalid = "Invalid folder name.  Please re-enter";

TEST(FolderNameDialogModel, NamesWithAForbiddenSignOrNothingToNameAreRefused) {
  const std::string refused[] = {
      "Site 3/North", "",    ".",   "..",  "a\\b", "a/b", "a:b",    "a*b",   "a?b",
      "a\"b",         "a<b", "a>b", "a|b", "\\",   "/",   "..\\..", "../up",
  };
  for (const std::string& name : refused) {
    EXPECT_FALSE(FolderNameDialog::IsValid(name)) << name;
    FolderNameDialog dialog("Quarn 2026-03-05  14=07=09");
    dialog.SetName(name);
    test::RecordingPrompts prompts;
    EXPECT_FALSE(dialog.Ok(prompts)) << name;
    // The refusal only: no confirmation is asked for a refused name.
    ASSERT_EQ(prompts.shown.size(), 1u) << name;
    EXPECT_EQ(prompts.shown[0].text, kInvalid);
    EXPECT_EQ(prompts.shown[0].caption, "Folder Name");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
    EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::Ok);
    // It stays open with what was typed.
    EXPECT_EQ(dialog.Name(), name);
  }
}

TEST(FolderNameDialogModel, OtherNamesAreAccepted) {
  const std::string accepted[] = {
      "Site 3 North", "Quarn 2026-03-05  14=07=09", "Site 3= north", "a..b", "...", ".hidden", "Nr\xB0 7", "A-B~C",
  };
  for (const std::string& name : accepted) EXPECT_TRUE(FolderNameDialog::IsValid(name)) << name;
}

TEST(FolderNameDialogModel, OkAsksForConfirmationAndOnlyYesClosesTheDialog) {
  for (const auto answer : {PromptAnswer::Yes, PromptAnswer::No}) {
    FolderNameDialog dialog("Quarn 2026-03-05  14=07=09");
    dialog.SetName("Site 3 North");
    test::RecordingPrompts prompts;
    prompts.answer = answer;
    EXPECT_EQ(dialog.Ok(prompts), answer == PromptAnswer::Yes);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Accept\n\"Site 3 North\"\nas folder name?");
    EXPECT_EQ(prompts.shown[0].caption, "Folder Name Confirmation");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Question);
    EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::YesNo);
    // No leaves the dialog open with the name as typed.
    EXPECT_EQ(dialog.Name(), "Site 3 North");
  }
}

TEST(FolderNameDialogModel, TheProposedNameIsShownAndResetBringsItBack) {
  FolderNameDialog dialog("Quillet 2026-03-05  14=07=09");
  EXPECT_EQ(dialog.Name(), "Quillet 2026-03-05  14=07=09");

  dialog.SetName("Site 3/North");
  test::RecordingPrompts prompts;
  EXPECT_FALSE(dialog.Ok(prompts));
  dialog.SetName("Yard 2");
  dialog.Reset();
  EXPECT_EQ(dialog.Name(), "Quillet 2026-03-05  14=07=09");
  // Reset again changes nothing; the proposal is not what was typed last.
  dialog.Reset();
  EXPECT_EQ(dialog.Name(), "Quillet 2026-03-05  14=07=09");

  // The proposal itself can be confirmed at once.
  prompts.shown.clear();
  EXPECT_TRUE(dialog.Ok(prompts));
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Accept\n\"Quillet 2026-03-05  14=07=09\"\nas folder name?"});
}

TEST(FolderNameDialogModel, TheNoteNamesTheNineForbiddenSigns) {
  EXPECT_EQ(std::string(FolderNameDialog::kPrompt),
            "You may use the following folder name or type in a different name.  This is where your newly "
            "downloaded joint reports will be stored:");
  EXPECT_EQ(std::string(FolderNameDialog::kNoteTitle), "Note:");
  EXPECT_EQ(std::string(FolderNameDialog::kNoteText),
            "Please do not use any of the following characters in your folder name:");
  const std::string signs = FolderNameDialog::kNoteCharacters;
  for (const char sign : std::string("\\/:*?\"<>|")) EXPECT_NE(signs.find(sign), std::string::npos) << sign;
}

}  // namespace
}  // namespace kestrova
