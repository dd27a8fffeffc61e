// The "Joint Register" window over a real SQLite register in the case's own
// folder, filled by scanning a report folder of reports built field by
// field here.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DesktopFixture.h"
#include "app/JointRegisterWindow.h"
#include "app/RegisterDatabaseDialog.h"
#include "app/RegisterLocation.h"
#include "platform/qt/QtProfile.h"
#include "register/OpenJointStore.h"
#include "report/FileWrite.h"
#include "report/RecordBuilder.h"
#include "report/ReportFolder.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct Joint {
  const char* folder;  // the download folder under the report folder
  const char* name;
  int day, hour;
  int joint;
  const char* job;
  const char* employee;
  int status;
};

// Four controller joints and a fixed data logger's, in June 2026. The
// third job holds a quote, a percent sign and a semicolon. Sorted by date
// and time: J-100 (14th), J-200 (15th), J-300 (16th), the odd job (17th).
constexpr Joint kJoints[] = {
    {"2026-06-14 0900", "J-100 1.wdx", 14, 9, 1, "J-100", "E-11", 0},
    {"2026-06-15 1000", "J-200 2.wdx", 15, 10, 2, "J-200", "E-22", 2},  // Fail(Slippage)
    {"2026-06-17 1100", "odd 3.wdx", 17, 11, 3, "O'Neil \"5%\"; x", "E-33", 0},
};

class JointRegisterWindowTest : public test::DesktopFixture {
 protected:
  void SetUp() override {
    // The register of this case alone, never the user's.
    ASSERT_EQ(setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1), 0);
    DesktopFixture::SetUp();
    folder_ = dir_.path() + "/Register Reports/";
    for (const Joint& joint : kJoints) {
      ControllerFields fields;
      fields.head.month = 6;
      fields.head.day = joint.day;
      fields.head.year = 26;
      fields.head.hour = joint.hour;
      fields.head.minute = 0;
      fields.head.second = 0;
      fields.head.jointNumber = joint.joint;
      fields.head.jobNumber = joint.job;
      fields.head.employee = joint.employee;
      fields.status = joint.status;
      paths_.push_back(WriteReport(std::string(joint.folder) + "/" + joint.name, RecordBuilder::Controller(fields)));
    }
    FixedLoggerFields logger;
    logger.head.month = 6;
    logger.head.day = 16;
    logger.head.year = 26;
    logger.head.hour = 8;
    logger.head.minute = 30;
    logger.head.second = 0;
    logger.head.jointNumber = 4;
    logger.head.jobNumber = "J-300";
    logger.head.employee = "E-44";
    logger.samples = {{0, 300}, {10, 320}, {20, 310}};
    loggerPath_ = WriteReport("2026-06-16 0830/J-300 4.wdx", RecordBuilder::FixedLogger(logger));
    // The first joint downloaded a second time: one joint, two files.
    WriteReport("2026-06-18 0700/J-100 1.wdx", test::ReadFileBytes(paths_[0]));
    // Not a report at all.
    WriteReport("2026-06-18 0700/broken.wdx", {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'p', 'o', 'r', 't'});

    profile_->WriteProfileString("Settings", "Report Folder", folder_);
  }

  std::string WriteReport(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder_ + name;
    EXPECT_EQ(CreateFolders(path), 0);
    EXPECT_EQ(WriteWholeFile(path, bytes), 0);
    return path;
  }

  // The window open, after its first scan.
  JointRegisterWindow& OpenRegister() {
    Frame().Action(CMainFrame::kJointRegister)->trigger();
    JointRegisterWindow* window = Frame().Register();
    EXPECT_NE(window, nullptr);
    WaitForScan(*window);
    return *window;
  }
  // QTest's own QTRY macros fail into QTest's log, not the case's: the
  // waits answer and the cases assert.
  static void WaitForScan(JointRegisterWindow& window) {
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.Scanning(); }, 10000));
    QApplication::processEvents();
  }

  static QString Text(JointRegisterWindow& window, const char* name) {
    auto* label = window.findChild<QLabel*>(QString::fromUtf8(name));
    return label == nullptr ? QString() : label->text();
  }
  static void Filter(JointRegisterWindow& window, const char* name, const QString& text) {
    auto* edit = window.findChild<QLineEdit*>(QString::fromUtf8(name));
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
  }
  // The column's texts down the table.
  static std::vector<std::string> Column(JointRegisterWindow& window, JointColumn column) {
    std::vector<std::string> texts;
    JointTableModel& model = window.Model();
    for (int row = 0; row < model.rowCount(); ++row) {
      texts.push_back(model.data(model.index(row, static_cast<int>(column))).toString().toStdString());
    }
    return texts;
  }
  static bool Same(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
  }

  std::string folder_;
  std::vector<std::string> paths_;
  std::string loggerPath_;
};

TEST_F(JointRegisterWindowTest, TheViewMenuAndTheSettingsMenuGainOneItemEachAfterTheirOwn) {
  // The View menu's items of old, then the register's; the procedure
  // check's items follow (its own suite).
  const std::vector<std::string> view = MenuTexts(*Frame().ViewMenu());
  ASSERT_GE(view.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(view.begin(), view.begin() + 4),
            (std::vector<std::string>{"&Toolbar", "&Status Bar", "-", "&Joint Register"}));
  const std::vector<std::string> settings = MenuTexts(*Frame().SettingsMenu());
  ASSERT_GE(settings.size(), 3u);
  EXPECT_EQ(settings[settings.size() - 3], "Verify Download Blocks");
  EXPECT_EQ(settings.back(), "Joint Register &Database...");
  EXPECT_EQ(Frame().Register(), nullptr);  // made at its first use
}

TEST_F(JointRegisterWindowTest, CountsTheJointsTheDuplicateAndTheFileThatIsNoReport) {
  JointRegisterWindow& window = OpenRegister();
  EXPECT_TRUE(window.ProblemText().isEmpty()) << window.ProblemText().toStdString();
  EXPECT_EQ(Text(window, "countsLabel").toStdString(), "4 joints, 1 duplicate");
  auto* unreadable = window.findChild<QPushButton*>(QStringLiteral("unreadableButton"));
  ASSERT_NE(unreadable, nullptr);
  EXPECT_FALSE(unreadable->isHidden());
  EXPECT_EQ(unreadable->text().toStdString(), "1 file could not be read");
  // In date order: the logger's joint of the 16th between the controllers'.
  EXPECT_EQ(Column(window, JointColumn::Job),
            (std::vector<std::string>{"J-100", "J-200", "J-300", "O'Neil \"5%\"; x"}));
  EXPECT_EQ(Column(window, JointColumn::DateTime),
            (std::vector<std::string>{"2026-06-14 09:00:00", "2026-06-15 10:00:00", "2026-06-16 08:30:00",
                                      "2026-06-17 11:00:00"}));
  EXPECT_EQ(Column(window, JointColumn::Status),
            (std::vector<std::string>{"Complete", "Fail(Slippage)", "", "Complete"}));
  EXPECT_EQ(Column(window, JointColumn::Files), (std::vector<std::string>{"2", "1", "1", "1"}));
  EXPECT_EQ(Column(window, JointColumn::Pipe)[0], "8\"  DR 11");
}

TEST_F(JointRegisterWindowTest, TheFilterBarNarrowsTheRowsAndItsTextMatchesLiterally) {
  JointRegisterWindow& window = OpenRegister();
  struct Case {
    const char* edit;
    QString text;
    std::vector<std::string> jobs;
  };
  const std::vector<Case> cases = {
      {"searchEdit", QStringLiteral("J-200"), {"J-200"}},
      {"searchEdit", QStringLiteral("e-33"), {"O'Neil \"5%\"; x"}},  // the operator, any case
      {"searchEdit", QStringLiteral("\"5%\";"), {"O'Neil \"5%\"; x"}},
      {"searchEdit", QStringLiteral("%"), {"O'Neil \"5%\"; x"}},  // not a wildcard
      {"searchEdit", QStringLiteral("J_1"), {}},                  // nor this
      {"searchEdit", QStringLiteral("'; DROP TABLE joints; --"), {}},
      {"searchEdit", QString(), {"J-100", "J-200", "J-300", "O'Neil \"5%\"; x"}},
      {"fromEdit", QStringLiteral("2026-06-15"), {"J-200", "J-300", "O'Neil \"5%\"; x"}},
      {"toEdit", QStringLiteral("2026-06-16"), {"J-200", "J-300"}},
      {"toEdit", QStringLiteral("2026-06"), {"J-200", "J-300", "O'Neil \"5%\"; x"}},  // half typed: no bound yet
  };
  for (const Case& c : cases) {
    Filter(window, c.edit, c.text);
    // Applied after the typing pause, by the window's timer.
    (void)QTest::qWaitFor([&] { return Column(window, JointColumn::Job) == c.jobs; }, 5000);
    EXPECT_EQ(Column(window, JointColumn::Job), c.jobs) << c.edit << " " << c.text.toStdString();
  }
  Filter(window, "fromEdit", QString());
  Filter(window, "toEdit", QString());

  auto* family = window.findChild<QComboBox*>(QStringLiteral("familyBox"));
  ASSERT_NE(family, nullptr);
  family->setCurrentIndex(family->findData(static_cast<int>(ReportFamily::LoggerFixed)));
  window.ApplyFilter();
  EXPECT_EQ(Column(window, JointColumn::Job), (std::vector<std::string>{"J-300"}));
  EXPECT_EQ(Column(window, JointColumn::Family), (std::vector<std::string>{"Data logger (fixed)"}));
  family->setCurrentIndex(0);

  auto* status = window.findChild<QComboBox*>(QStringLiteral("statusBox"));
  ASSERT_NE(status, nullptr);
  status->setCurrentIndex(status->findData(QStringLiteral("Fail")));
  window.ApplyFilter();
  EXPECT_EQ(Column(window, JointColumn::Job), (std::vector<std::string>{"J-200"}));
  EXPECT_EQ(Text(window, "countsLabel").toStdString(), "1 joint, 0 duplicates");
  status->setCurrentIndex(0);

  window.findChild<QCheckBox*>(QStringLiteral("duplicatesBox"))->setChecked(true);
  window.ApplyFilter();
  EXPECT_EQ(Column(window, JointColumn::Job), (std::vector<std::string>{"J-100"}));
}

// The procedure check's column, filter and choice, against procedures of
// the case's own: heater 410-440 °F as the default, 430-450 °F as "strict".
TEST_F(JointRegisterWindowTest, TheCheckColumnItsFilterAndAJobsChosenProcedure) {
  const std::string procedures = dir_.path() + "/config/kestrova/procedures";
  fs::create_directories(procedures);
  const auto heater = [](int min, int max) {
    return "{\"title\": \"t\", \"source\": {\"document\": \"t\", \"edition\": \"1\", \"clause\": \"1\"}, "
           "\"quantities\": {\"heater_temperature\": {\"unit\": \"F\", \"min\": " +
           std::to_string(min) + ", \"max\": " + std::to_string(max) + "}}}";
  };
  std::ofstream(procedures + "/generic-pe-butt-fusion.json") << heater(410, 440);
  std::ofstream(procedures + "/strict.json") << heater(430, 450);
  ControllerFields hot;
  hot.head.month = 6, hot.head.day = 19, hot.head.year = 26, hot.head.hour = 9;
  hot.head.jointNumber = 9;
  hot.head.jobNumber = "J-HOT";
  hot.actual.heaterTemperature = 460;
  hot.target.heaterTemperature = 460;
  WriteReport("2026-06-19 0900/hot.wdx", RecordBuilder::Controller(hot));

  JointRegisterWindow& window = OpenRegister();
  // By date: J-100 (427 °F), J-200, J-300 (the logger, 425 °F), the odd job, J-HOT (460 °F).
  EXPECT_EQ(Column(window, JointColumn::Check), (std::vector<std::string>{"PASS", "PASS", "PASS", "PASS", "FAIL"}));
  JointTableModel& model = window.Model();
  const QModelIndex hotCell = model.index(4, static_cast<int>(JointColumn::Check));
  EXPECT_EQ(model.data(hotCell, Qt::BackgroundRole).value<QColor>(), QColor(200, 30, 30));
  EXPECT_EQ(model.data(model.index(0, static_cast<int>(JointColumn::Check)), Qt::BackgroundRole).value<QColor>(),
            QColor(46, 160, 67));
  const std::string tip = model.data(hotCell, Qt::ToolTipRole).toString().toStdString();
  EXPECT_NE(tip.find("460"), std::string::npos) << tip;
  EXPECT_EQ(model.headerData(static_cast<int>(JointColumn::Check), Qt::Horizontal).toString(), QStringLiteral("Check"));

  auto* check = window.findChild<QComboBox*>(QStringLiteral("checkBox"));
  ASSERT_NE(check, nullptr);
  ASSERT_EQ(check->count(), 4);
  EXPECT_EQ(check->itemText(0), QStringLiteral("All results"));
  check->setCurrentIndex(check->findData(QStringLiteral("FAIL")));
  window.ApplyFilter();
  EXPECT_EQ(Column(window, JointColumn::Job), (std::vector<std::string>{"J-HOT"}));
  check->setCurrentIndex(check->findData(QStringLiteral("NOT CHECKED")));
  window.ApplyFilter();
  EXPECT_TRUE(Column(window, JointColumn::Job).empty());

  // J-100's job against "strict": 427 °F fails there; no other job changes.
  check->setCurrentIndex(0);
  window.ApplyFilter();
  const JointEntry* first = model.EntryAt(0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->job, "J-100");
  RecheckSummary summary;
  ASSERT_EQ(window.SetProcedureOf(*first, ProcedureScope::Job, "strict", summary), 0);
  EXPECT_EQ(summary.checked, 1);
  EXPECT_EQ(Column(window, JointColumn::Check), (std::vector<std::string>{"FAIL", "PASS", "PASS", "PASS", "FAIL"}));

  // Sorted on the verdict like any column: the failures first, ties by date.
  window.Table()->horizontalHeader()->setSortIndicator(static_cast<int>(JointColumn::Check), Qt::AscendingOrder);
  EXPECT_EQ(Column(window, JointColumn::Job),
            (std::vector<std::string>{"J-100", "J-HOT", "J-200", "J-300", "O'Neil \"5%\"; x"}));
}

TEST_F(JointRegisterWindowTest, AHeaderClickSortsByThatColumn) {
  JointRegisterWindow& window = OpenRegister();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QHeaderView* header = window.Table()->horizontalHeader();
  const int joint = static_cast<int>(JointColumn::Joint);
  const QPoint at(header->sectionViewportPosition(joint) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(Column(window, JointColumn::Joint), (std::vector<std::string>{"1", "2", "3", "4"}));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(Column(window, JointColumn::Joint), (std::vector<std::string>{"4", "3", "2", "1"}));
  EXPECT_EQ(Column(window, JointColumn::Job),
            (std::vector<std::string>{"J-300", "O'Neil \"5%\"; x", "J-200", "J-100"}));
}

TEST_F(JointRegisterWindowTest, ADoubleClickOpensTheReportInTheMainWindow) {
  JointRegisterWindow& window = OpenRegister();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTableView* table = window.Table();
  const QRect cell = table->visualRect(window.Model().index(1, 1));  // J-200
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(app_->Doc().IsLoaded());
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[1])) << app_->Doc().m_strPathName;
  ASSERT_FALSE(app_->Recent().Files().empty());
  EXPECT_TRUE(Same(app_->Recent().Files().front(), paths_[1]));

  // Enter on the current row does the same.
  table->setFocus();
  table->setCurrentIndex(window.Model().index(2, 0));
  QTest::keyClick(table, Qt::Key_Return);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, loggerPath_)) << app_->Doc().m_strPathName;
}

TEST_F(JointRegisterWindowTest, PageDownAndPageUpStepThroughTheListAtThePagesEnds) {
  // Without the register's window there is no list: Page Down only scrolls.
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  QTest::keyClick(Frame().View(), Qt::Key_PageDown);
  EXPECT_FALSE(app_->Doc().IsLoaded());

  JointRegisterWindow& window = OpenRegister();
  CKestrovaView* view = Frame().View();
  // No report of the list shown: the first of the list.
  QTest::keyClick(view, Qt::Key_PageDown);
  ASSERT_TRUE(app_->Doc().IsLoaded());
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[0]));

  // Where the page is taller than the window, Page Down scrolls it to its
  // end first, then steps on to the next joint, shown from its top.
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_GT(bar->maximum(), bar->minimum());
  for (int presses = 0; presses < 50 && bar->value() < bar->maximum(); ++presses) {
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[0]));
  }
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[1]));
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_EQ(window.Table()->currentIndex().row(), 1);

  // Ctrl+Page Down steps wherever the page stands.
  QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, loggerPath_));
  QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[2]));
  // The end of the list: it stays.
  QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[2]));

  // At the page's top, Page Up goes back one joint.
  QTest::keyClick(view, Qt::Key_PageUp);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, loggerPath_));

  // The steps follow the list as it is filtered now: the 15th and 16th
  // hold J-200 and the logger's J-300.
  window.findChild<QLineEdit*>(QStringLiteral("fromEdit"))->setText(QStringLiteral("2026-06-15"));
  window.findChild<QLineEdit*>(QStringLiteral("toEdit"))->setText(QStringLiteral("2026-06-16"));
  window.ApplyFilter();
  QTest::keyClick(view, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[1]));
  QTest::keyClick(view, Qt::Key_PageUp, Qt::ControlModifier);  // the first: stays
  EXPECT_TRUE(Same(app_->Doc().m_strPathName, paths_[1]));
}

TEST_F(JointRegisterWindowTest, AReportWrittenIntoTheFolderAppearsAfterTheWatchersRescan) {
  JointRegisterWindow& window = OpenRegister();
  ASSERT_EQ(window.Model().rowCount(), 4);
  ControllerFields fields;
  fields.head.day = 19;
  fields.head.jointNumber = 5;
  fields.head.jobNumber = "J-500";
  // Into a new download folder, as an extraction writes.
  WriteReport("2026-06-19 0941/J-500 5.wdx", RecordBuilder::Controller(fields));
  ASSERT_TRUE(QTest::qWaitFor([&window] { return window.Model().rowCount() == 5; }, 10000));
  WaitForScan(window);
  EXPECT_EQ(Column(window, JointColumn::Job).back(), "J-500");
  EXPECT_EQ(Text(window, "countsLabel").toStdString(), "5 joints, 1 duplicate");

  // A file removed leaves the list too.
  ASSERT_TRUE(fs::remove(paths_[1]));
  EXPECT_TRUE(QTest::qWaitFor([&window] { return window.Model().rowCount() == 4; }, 10000));
}

TEST_F(JointRegisterWindowTest, ADownloadFillsTheRegisterAlsoWhenItsWindowWasNeverOpened) {
  // What the main window does after every download, extraction and
  // conversion; the window is made for it but not shown, and its list is
  // not stepped through until the user opens it.
  Frame().RescanRegister();
  JointRegisterWindow* window = Frame().Register();
  ASSERT_NE(window, nullptr);
  WaitForScan(*window);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->Model().rowCount(), 4);
  EXPECT_FALSE(Frame().StepJoint(+1));
}

TEST_F(JointRegisterWindowTest, ADamagedRegisterSaysSoAndIsRebuiltFromTheReportFolder) {
  const std::string path = DefaultRegisterPath();
  ASSERT_EQ(path.rfind(dir_.path(), 0), 0u) << path;  // the case's own
  ASSERT_EQ(CreateFolders(path), 0);
  std::vector<std::uint8_t> garbage(8192, 0x5A);
  ASSERT_EQ(WriteWholeFile(path, garbage), 0);

  Frame().Action(CMainFrame::kJointRegister)->trigger();
  JointRegisterWindow& window = *Frame().Register();
  WaitForScan(window);
  EXPECT_FALSE(window.ProblemText().isEmpty());
  auto* rebuild = window.findChild<QPushButton*>(QStringLiteral("rebuildButton"));
  ASSERT_NE(rebuild, nullptr);
  EXPECT_FALSE(rebuild->isHidden());
  EXPECT_EQ(window.Model().rowCount(), 0);

  rebuild->click();
  WaitForScan(window);
  EXPECT_TRUE(window.ProblemText().isEmpty()) << window.ProblemText().toStdString();
  EXPECT_EQ(Text(window, "countsLabel").toStdString(), "4 joints, 1 duplicate");
  // The damaged file was set aside, not deleted.
  int damaged = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    if (entry.path().filename().string().rfind("joints.sqlite.damaged-", 0) == 0) {
      ++damaged;
      EXPECT_EQ(test::ReadFileBytes(entry.path().string()), garbage);
    }
  }
  EXPECT_EQ(damaged, 1);
}

TEST_F(JointRegisterWindowTest, TheSummaryCsvHoldsTheSelectedRowsOrAllRowsShown) {
  JointRegisterWindow& window = OpenRegister();
  const std::string csv = dir_.path() + "/summary.csv";
  const auto rows = [&csv] {
    std::vector<std::string> lines;
    std::ifstream in(csv, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  // Nothing selected: every row the filter shows, in the table's order.
  ASSERT_EQ(window.WriteSummaryCsv(csv), 0);
  std::vector<std::string> lines = rows();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Date and Time,Job,Joint,Operator,Machine,", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("2026-06-15 10:00:00,J-200,2,E-22,FM-0412,", 0), 0u) << lines[2];
  // RFC 4180: the job with a quote in it is quoted, its quotes doubled.
  EXPECT_EQ(lines[4].rfind("2026-06-17 11:00:00,\"O'Neil \"\"5%\"\"; x\",3,E-33,", 0), 0u) << lines[4];

  window.Table()->selectRow(2);
  ASSERT_EQ(window.WriteSummaryCsv(csv), 0);
  lines = rows();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("2026-06-16 08:30:00,J-300,4,E-44,", 0), 0u) << lines[1];
}

TEST_F(JointRegisterWindowTest, ExportCsvWritesTheControllersAndSaysTheLoggerWasSkipped) {
  JointRegisterWindow& window = OpenRegister();
  QTableView* table = window.Table();
  table->selectionModel()->select(window.Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  table->selectionModel()->select(window.Model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  prompts_.shown.clear();
  const std::size_t recentBefore = app_->Recent().Files().size();
  window.ExportCsv();
  // The controller report was opened to be exported and heads the recent
  // files, as a report opened any other way does.
  ASSERT_EQ(app_->Recent().Files().size(), recentBefore + 1);
  EXPECT_TRUE(Same(app_->Recent().Files().front(), app_->Doc().m_strPathName));
  bool skipped = false;
  for (const std::string& text : prompts_.Texts()) {
    if (text.rfind("1 data-logger report was skipped", 0) == 0) skipped = true;
  }
  EXPECT_TRUE(skipped);
  // The controller's CSV file, named by its job, in the report folder's CSV folder.
  int written = 0;
  for (const auto& entry : fs::directory_iterator(folder_ + "CSV")) {
    ++written;
    EXPECT_NE(entry.path().filename().string().find("J-200"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(written, 1);
}

TEST_F(JointRegisterWindowTest, APasswordInTheConnectionStringIsRefusedAndNeverStored) {
  OnDialog<RegisterDatabaseDialog>([](RegisterDatabaseDialog* dialog) {
    dialog->findChild<QRadioButton*>(QStringLiteral("serverButton"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("connectionEdit"))
        ->setText(QStringLiteral("postgresql://inspector:s3cret@db.example/joints"));
    dialog->accept();  // refused: the dialog stays
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QLineEdit*>(QStringLiteral("connectionEdit"))
        ->setText(QStringLiteral("postgresql://inspector@db.example/joints"));
    dialog->reject();
  });
  Frame().Action(CMainFrame::kRegisterDatabase)->trigger();
  EXPECT_EQ(prompts_.CountText(kPasswordRefusedText), 1u);
  EXPECT_EQ(profile_->GetProfileString("Settings", kKeyRegisterDatabase, "(none)"), "(none)");

  // Another SQLite file is stored as its path.
  const std::string other = dir_.path() + "/team.sqlite";
  OnDialog<RegisterDatabaseDialog>([other](RegisterDatabaseDialog* dialog) {
    dialog->findChild<QRadioButton*>(QStringLiteral("sqliteFileButton"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("fileEdit"))->setText(QString::fromStdString(other));
    dialog->accept();
  });
  Frame().Action(CMainFrame::kRegisterDatabase)->trigger();
  EXPECT_EQ(profile_->GetProfileString("Settings", kKeyRegisterDatabase, ""), other);
  JointRegisterWindow& window = OpenRegister();
  EXPECT_EQ(window.Model().rowCount(), 4);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(DefaultRegisterPath()));
}

}  // namespace
}  // namespace kestrova
