// Procedure files: what a well-formed file gives, the message a malformed
// one gets (naming the file and the field), and which folder wins.
#include "check/Procedure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "check/ProcedureLibrary.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

constexpr const char* kSource = R"("source": {"document": "Test document", "edition": "2026", "clause": "4.1"})";

std::string File(const std::string& quantities) {
  return std::string(R"({"title": "Test", )") + kSource + R"(, "quantities": {)" + quantities + "}}";
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(ProcedureTest, AWellFormedFileGivesEveryLimitInTheCheckUnits) {
  std::string error;
  const auto procedure = ParseProcedure(
      R"({"title": "Single low pressure", "source": {"document": "Doc", "edition": "2nd", "clause": "Table 3"},
          "applies_to": {"materials": ["PE80", "PE100"], "min_od_inch": 2.375, "max_od_inch": 24},
          "quantities": {
            "heater_temperature": {"unit": "C", "min": 200, "max": 230, "warn_margin": 5},
            "fuse_pressure": {"unit": "MPa", "min": 0.15, "max": 0.2},
            "open_close": {"unit": "s", "by_wall_inch": [{"up_to": 0.5, "max": 6}, {"up_to": 1, "max": 10}],
                           "source": {"document": "Other", "edition": "1", "clause": "Table 2"}},
            "cool_time": {"unit": "min", "min_per_wall_inch": 11}}})",
      "low.json", error);
  ASSERT_TRUE(procedure.has_value()) << error;
  EXPECT_EQ(procedure->title, "Single low pressure");
  EXPECT_EQ(procedure->source.clause, "Table 3");
  EXPECT_EQ(procedure->materials, (std::vector<std::string>{"PE80", "PE100"}));
  EXPECT_DOUBLE_EQ(*procedure->minOdInches, 2.375);
  // 200 °C = 392 °F, 230 °C = 446 °F; a 5 °C margin is 9 °F.
  const QuantityRange* heater = procedure->Find(Quantity::HeaterTemperature);
  ASSERT_NE(heater, nullptr);
  EXPECT_DOUBLE_EQ(*heater->min, 392);
  EXPECT_DOUBLE_EQ(*heater->max, 446);
  EXPECT_DOUBLE_EQ(*heater->warnMargin, 9);
  // 0.15 N/mm² = 21.76 psi.
  EXPECT_NEAR(*procedure->Find(Quantity::FusePressure)->min, 21.756, 1e-3);
  const QuantityRange* openClose = procedure->Find(Quantity::OpenClose);
  ASSERT_EQ(openClose->table.size(), 2u);
  EXPECT_EQ(*openClose->tableBy, PipeMeasure::WallInches);
  EXPECT_DOUBLE_EQ(*openClose->table[1].max, 10);
  EXPECT_EQ(openClose->source->document, "Other");
  // 11 minutes per inch = 660 s per inch.
  EXPECT_DOUBLE_EQ(*procedure->Find(Quantity::CoolTime)->minSecondsPerWallInch, 660);
  EXPECT_EQ(procedure->Find(Quantity::SoakTime), nullptr);
}

TEST(ProcedureTest, AMalformedFileIsRefusedNamingTheFileAndTheField) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{", "bad.json: not a JSON file"},
      {"[1, 2]", "bad.json: a JSON object is needed"},
      {R"({"title": "T", "quantities": {}})", "bad.json: source: missing"},
      {R"({"title": "T", "source": {"document": "D", "edition": "E"}, "quantities": {}})",
       "bad.json: source.clause: missing"},
      {R"({"title": 3})", "bad.json: title: a text is needed"},
      {std::string(R"({"title": "T", )") + kSource + "}", "bad.json: quantities: missing"},
      {File(R"("open_close": {"unit": "s", "max": "ten"})"), "bad.json: quantities.open_close.max: a number is needed"},
      {File(R"("bead_height": {"unit": "s", "max": 1})"),
       "bad.json: quantities.bead_height: not a quantity this program checks"},
      {File(R"("fuse_pressure": {"unit": "kPa", "max": 1})"),
       "bad.json: quantities.fuse_pressure.unit: unit \"kPa\" does not fit this quantity"},
      {File(R"("fuse_pressure": {"max": 90})"), "bad.json: quantities.fuse_pressure.unit: missing"},
      {File(R"("heater_temperature": {"unit": "F", "min": 450, "max": 400})"),
       "bad.json: quantities.heater_temperature.min: more than max"},
      {File(R"("soak_time": {"unit": "s"})"),
       "bad.json: quantities.soak_time: no limit: give min, max, a table or min_per_wall_inch"},
      {File(R"("open_close": {"unit": "s", "by_wall_inch": [{"up_to": 1, "max": 8}, {"up_to": 0.5, "max": 10}]})"),
       "bad.json: quantities.open_close.by_wall_inch[1].up_to: rows must grow in size"},
      {File(R"("open_close": {"unit": "s", "by_od_inch": [{"up_to": 4}]})"),
       "bad.json: quantities.open_close.by_od_inch[0]: min or max is needed"},
      {File(R"("fuse_pressure": {"unit": "psi", "min_per_wall_inch": 3})"),
       "bad.json: quantities.fuse_pressure.min_per_wall_inch: only a time can depend on the wall this way"},
      {File(R"("heater_temperature": {"unit": "F", "max": 450, "warn_margin": -5})"),
       "bad.json: quantities.heater_temperature.warn_margin: may not be negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseProcedure(c.text, "bad.json", error).has_value());
    EXPECT_EQ(error, c.message);
  }
}

TEST(ProcedureTest, UnitsAndTablesInMillimetresAreReadInTheCheckTerms) {
  std::string error;
  const auto procedure = ParseProcedure(
      R"({"title": "Metric", "source": {"document": "Doc", "edition": "1", "clause": "2"},
          "notes": "No heater temperature.",
          "quantities": {
            "heater_temperature": {"unit": "C", "min": 204, "max": 232},
            "heat_pressure": {"unit": "bar", "max": 2},
            "cool_pressure": {"unit": "N/mm2", "min": 0.14, "max": 0.16},
            "soak_time": {"unit": "s", "min_per_wall_mm": 10},
            "open_close": {"unit": "s", "interpolate": true,
                           "by_wall_mm": [{"up_to": 4.5, "max": 5}, {"up_to": 12.7, "max": 8}]},
            "cool_time": {"unit": "min", "by_od_mm": [{"up_to": 63.5, "min": 6}]}}})",
      "metric.json", error);
  ASSERT_TRUE(procedure.has_value()) << error;
  EXPECT_EQ(procedure->notes, "No heater temperature.");
  // 204 °C x 1.8 + 32 = 399.2 °F; 232 °C = 449.6 °F.
  EXPECT_NEAR(*procedure->Find(Quantity::HeaterTemperature)->min, 399.2, 1e-9);
  EXPECT_NEAR(*procedure->Find(Quantity::HeaterTemperature)->max, 449.6, 1e-9);
  // 1 bar = 14.50377 psi; 1 N/mm² = 1 MPa = 145.0377 psi.
  EXPECT_NEAR(*procedure->Find(Quantity::HeatPressure)->max, 29.008, 1e-3);
  EXPECT_NEAR(*procedure->Find(Quantity::CoolPressure)->min, 20.305, 1e-3);
  EXPECT_NEAR(*procedure->Find(Quantity::CoolPressure)->max, 23.206, 1e-3);
  // 10 s per mm is 254 s per inch.
  EXPECT_NEAR(*procedure->Find(Quantity::SoakTime)->minSecondsPerWallInch, 254, 1e-9);
  // Rows in mm become inches: 4.5 mm = 0.17717 in, 12.7 mm = 0.5 in, 63.5 mm = 2.5 in.
  const QuantityRange* openClose = procedure->Find(Quantity::OpenClose);
  EXPECT_EQ(*openClose->tableBy, PipeMeasure::WallInches);
  EXPECT_TRUE(openClose->interpolateTable);
  ASSERT_EQ(openClose->table.size(), 2u);
  EXPECT_NEAR(openClose->table[0].upTo, 0.17717, 1e-5);
  EXPECT_NEAR(openClose->table[1].upTo, 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(*openClose->table[1].max, 8);
  const QuantityRange* coolTime = procedure->Find(Quantity::CoolTime);
  EXPECT_EQ(*coolTime->tableBy, PipeMeasure::OutsideDiameterInches);
  EXPECT_FALSE(coolTime->interpolateTable);
  EXPECT_NEAR(coolTime->table[0].upTo, 2.5, 1e-12);
  EXPECT_DOUBLE_EQ(*coolTime->table[0].min, 360);
}

TEST(ProcedureTest, MalformedUnitsTablesAndNotesNameTheField) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {File(R"("cool_pressure": {"unit": "N/mm", "max": 0.16})"),
       "bad.json: quantities.cool_pressure.unit: unit \"N/mm\" does not fit this quantity"},
      {File(R"("heater_temperature": {"unit": "K", "max": 500})"),
       "bad.json: quantities.heater_temperature.unit: unit \"K\" does not fit this quantity"},
      {File(R"("open_close": {"unit": "mm", "max": 10})"),
       "bad.json: quantities.open_close.unit: unit \"mm\" does not fit this quantity"},
      {File(R"("open_close": {"unit": "s", "by_wall_mm": [{"up_to": 4.5, "max": 5}, {"max": 6}]})"),
       "bad.json: quantities.open_close.by_wall_mm[1].up_to: missing"},
      {File(R"("open_close": {"unit": "s", "by_wall_mm": [{"up_to": "7 mm", "max": 6}]})"),
       "bad.json: quantities.open_close.by_wall_mm[0].up_to: a number is needed"},
      {File(R"("open_close": {"unit": "s", "by_wall_mm": [{"up_to": 7, "max": 6}],
                              "by_wall_inch": [{"up_to": 1, "max": 6}]})"),
       "bad.json: quantities.open_close.by_wall_mm: a quantity has one table only"},
      {File(R"("open_close": {"unit": "s", "max": 10, "interpolate": true})"),
       "bad.json: quantities.open_close.interpolate: only a table can be interpolated"},
      {File(R"("open_close": {"unit": "s", "by_wall_mm": [{"up_to": 7, "max": 6}], "interpolate": "yes"})"),
       "bad.json: quantities.open_close.interpolate: true or false is needed"},
      {File(R"("soak_time": {"unit": "s", "min_per_wall_mm": 10, "min_per_wall_inch": 254})"),
       "bad.json: quantities.soak_time.min_per_wall_mm: give the time per inch or per mm of wall, not both"},
      {File(R"("soak_pressure": {"unit": "MPa", "min_per_wall_mm": 1})"),
       "bad.json: quantities.soak_pressure.min_per_wall_mm: only a time can depend on the wall this way"},
      {File(R"("soak_time": {"unit": "s", "min_per_wall_mm": 0})"),
       "bad.json: quantities.soak_time.min_per_wall_mm: must be more than 0"},
      {std::string(R"({"title": "T", "notes": 5, )") + kSource + R"(, "quantities": {}})",
       "bad.json: notes: a text is needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseProcedure(c.text, "bad.json", error).has_value());
    EXPECT_EQ(error, c.message);
  }
}

TEST(ProcedureTest, TheShippedProceduresReadAndCiteTheirSources) {
  const auto library = ProcedureLibrary::Load({KESTROVA_TEST_PROCEDURES});
  EXPECT_TRUE(library.Problems().empty()) << library.Problems().front();
  ASSERT_FALSE(library.Procedures().empty());
  for (const auto& procedure : library.Procedures()) {
    SCOPED_TRACE(procedure.name);
    EXPECT_FALSE(procedure.source.document.empty());
    EXPECT_FALSE(procedure.source.edition.empty());
    EXPECT_FALSE(procedure.source.clause.empty());
    EXPECT_FALSE(procedure.quantities.empty());
  }
  EXPECT_NE(library.Find("generic-pe-butt-fusion"), nullptr);
}

TEST(ProcedureTest, AUsersFileOfTheSameNameReplacesTheShippedOne) {
  test::TempDir shipped, user;
  WriteText(shipped.File("generic.json"), File(R"("open_close": {"unit": "s", "max": 10})"));
  WriteText(shipped.File("other.json"), File(R"("open_close": {"unit": "s", "max": 12})"));
  WriteText(user.File("generic.json"), File(R"("open_close": {"unit": "s", "max": 8})"));
  WriteText(user.File("broken.json"), "{");
  WriteText(user.File("notes.txt"), "not a procedure");

  const auto library = ProcedureLibrary::Load({shipped.path(), user.path(), user.File("missing-folder")});
  ASSERT_EQ(library.Procedures().size(), 2u);
  EXPECT_EQ(library.Procedures()[0].name, "generic");
  EXPECT_DOUBLE_EQ(*library.Find("generic")->Find(Quantity::OpenClose)->max, 8);
  EXPECT_EQ(library.Find("generic")->file, user.File("generic.json"));
  EXPECT_DOUBLE_EQ(*library.Find("other")->Find(Quantity::OpenClose)->max, 12);
  ASSERT_EQ(library.Problems().size(), 1u);
  EXPECT_EQ(library.Problems()[0], user.File("broken.json") + ": not a JSON file");
}

// The user's folder is outside input: a FIFO nobody writes into, or a
// device, among its files is refused at once instead of holding the
// program's start.
TEST(ProcedureTest, AFifoOrADeviceInTheUsersFolderIsRefusedNotWaitedOn) {
  test::TempDir user;
  ASSERT_EQ(::mkfifo(user.File("fifo.json").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", user.File("device.json").c_str()), 0);
  WriteText(user.File("good.json"), File(R"("open_close": {"unit": "s", "max": 10})"));

  const auto library = ProcedureLibrary::Load({user.path()});
  ASSERT_EQ(library.Procedures().size(), 1u);
  EXPECT_EQ(library.Procedures()[0].name, "good");
  EXPECT_EQ(library.Problems(),
            (std::vector<std::string>{
                user.File("device.json") + ": cannot be read: It is not a regular file (a device or a socket).",
                user.File("fifo.json") + ": cannot be read: It is a pipe that no program writes into."}));
}

TEST(ProcedureTest, TheFoldersAreTheInstalledOneOrTheSourceOneThenTheUsers) {
  test::TempDir prefix;
  ASSERT_EQ(
      system(("mkdir -p '" + prefix.File("bin") + "' '" + prefix.File("share/kestrova/procedures") + "'").c_str()), 0);
  const test::ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
  const auto installed = ProcedureLibrary::DefaultFolders(prefix.File("bin"));
  EXPECT_EQ(installed, (std::vector<std::string>{prefix.File("bin") + "/../share/kestrova/procedures",
                                                 "/xdg/config/kestrova/procedures"}));
  const auto buildTree = ProcedureLibrary::DefaultFolders(prefix.File("nowhere"));
  ASSERT_EQ(buildTree.size(), 2u);
  EXPECT_EQ(buildTree[0], KESTROVA_TEST_PROCEDURES);
}

}  // namespace
}  // namespace kestrova
