// The pressure-unit table: what every place that shows a pressure looks
// its unit up in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report/PressureUnits.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

TEST(PressureUnits, EachRowIsFoundByItsSettingAndItsWordAndNamedByNoOtherRow) {
  std::set<std::string> words, labels, menuTexts, names;
  for (const PressureUnitInfo& unit : kPressureUnits) {
    EXPECT_EQ(FindPressureUnit(unit.setting), &unit) << unit.name;
    EXPECT_EQ(&PressureUnitOrPsi(unit.setting), &unit) << unit.name;
    EXPECT_EQ(PressureUnitOfWord(unit.cliWord), &unit) << unit.name;
    EXPECT_STREQ(PressureUnitName(unit.setting), unit.name);
    // A row copied and not changed would give two menu entries or two
    // words for one unit.
    EXPECT_TRUE(words.insert(unit.cliWord).second) << unit.cliWord;
    EXPECT_TRUE(labels.insert(unit.label).second) << unit.name;
    EXPECT_TRUE(menuTexts.insert(unit.menuText).second) << unit.name;
    EXPECT_TRUE(names.insert(unit.name).second) << unit.name;
    // The report line shows the row's label after a value with its places.
    const std::string shown = ValueFormatter(unit.setting, 0).FormatPressure(2900);
    EXPECT_TRUE(shown.ends_with(std::string(" ") + unit.label)) << shown;
    EXPECT_EQ(shown.find('.') != std::string::npos, unit.decimals > 0) << shown;
  }
}

TEST(PressureUnits, ASettingNoRowHasIsNoUnitForTheReportAndPsiElsewhere) {
  for (const int setting : {-1, kPressureUnitCount, 1000}) {
    EXPECT_EQ(FindPressureUnit(setting), nullptr) << setting;
    EXPECT_EQ(&PressureUnitOrPsi(setting), &kPressureUnits[kUnitPsi]) << setting;
    EXPECT_STREQ(PressureUnitName(setting), "psi") << setting;
  }
  // Words are matched exactly, as the command line has always taken them.
  for (const char* word : {"", "PSI", "Bar", "kg/cm2", "psi "}) EXPECT_EQ(PressureUnitOfWord(word), nullptr) << word;
}

TEST(PressureUnits, WordsAreJoinedInTheTablesOrder) {
  EXPECT_EQ(PressureUnitWords("|", "|"), "psi|bar|kgcm2");
  EXPECT_EQ(PressureUnitWords(", ", " or "), "psi, bar or kgcm2");
}

}  // namespace
}  // namespace kestrova
