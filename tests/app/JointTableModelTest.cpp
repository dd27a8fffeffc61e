// The register table's paging, ordering and texts over a store of the
// test's own, so that what the table asks of the store can be counted.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/JointTableModel.h"
#include "app/RegisterLocation.h"

namespace kestrova {
namespace {

// The register as a list in memory: answers queries by sorting on the
// column asked for, and notes every query.
class ListStore final : public JointStore {
 public:
  explicit ListStore(std::vector<JointEntry> rows) : rows_(std::move(rows)) {}

  int Scan(const std::string&, ScanSummary&, const ScanProgress&) override { return 0; }
  int AddFiles(const std::vector<std::string>&) override { return 0; }
  int Query(const JointQuery& query, std::vector<JointEntry>& out) override {
    queries.push_back(query);
    if (failQueries) {
      error_ = "database disk image is malformed";
      return kStoreCorrupt;
    }
    std::vector<const JointEntry*> order;
    for (const JointEntry& row : rows_) order.push_back(&row);
    if (query.sortBy == JointColumn::Job) {
      std::stable_sort(order.begin(), order.end(),
                       [](const JointEntry* a, const JointEntry* b) { return a->job < b->job; });
    }
    if (query.descending) std::reverse(order.begin(), order.end());
    out.clear();
    for (std::int64_t i = query.offset; i < query.offset + query.limit && i < static_cast<std::int64_t>(order.size());
         ++i) {
      out.push_back(*order[static_cast<std::size_t>(i)]);
    }
    return 0;
  }
  int Count(const JointFilter&, JointCounts& out) override {
    ++counts;
    out.joints = static_cast<std::int64_t>(rows_.size());
    out.duplicates = 0;
    return 0;
  }
  int FilesOf(std::int64_t, std::vector<FileEntry>&) override { return 0; }
  int Unreadable(std::vector<FileEntry>&) override { return 0; }
  int Clear() override { return 0; }
  const std::string& LastError() const override { return error_; }

  std::vector<JointQuery> queries;
  int counts = 0;
  bool failQueries = false;

 private:
  std::vector<JointEntry> rows_;
  std::string error_;
};

// Joints 0..n-1 in date order; the job runs the other way round, so that
// the order by job is the date order reversed.
std::vector<JointEntry> Joints(int n) {
  std::vector<JointEntry> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    JointEntry& row = rows[static_cast<std::size_t>(i)];
    row.id = i + 1;
    row.jointNumber = i;
    char job[16];
    std::snprintf(job, sizeof job, "J-%06d", n - i);
    row.job = job;
    row.path = "/reports/" + std::to_string(i) + ".wdx";
  }
  return rows;
}

TEST(JointTableModel, AHundredThousandJointsCostOnlyThePagesOnTheScreen) {
  ListStore store(Joints(100000));
  JointTableModel model;
  model.SetStore(&store);
  QTableView view;
  view.setModel(&model);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.resize(800, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  EXPECT_EQ(model.rowCount(), 100000);
  EXPECT_EQ(store.counts, 1);
  // 600 pixels of rows are fewer than two pages of 100.
  EXPECT_GE(model.PagesRead(), 1);
  EXPECT_LE(model.PagesRead(), 2);
  for (const JointQuery& query : store.queries) EXPECT_LT(query.offset, 200);

  // Halfway down: the pages there, not the ones between.
  store.queries.clear();
  view.scrollTo(model.index(50000, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  ASSERT_FALSE(store.queries.empty());
  ASSERT_LE(store.queries.size(), 2u);
  EXPECT_EQ(store.queries.front().offset, 50000);
  EXPECT_EQ(store.queries.front().limit, 100);
  EXPECT_EQ(model.data(model.index(50000, 2)).toInt(), 50000);
}

TEST(JointTableModel, AHeaderClickAsksTheStoreForThatOrder) {
  ListStore store(Joints(250));
  JointTableModel model;
  model.SetStore(&store);
  QTableView view;
  view.setModel(&model);
  view.setSortingEnabled(true);
  view.resize(800, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QHeaderView* header = view.horizontalHeader();
  const auto clickJob = [header] {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
  };

  // Jobs run J-000250 (joint 0) down to J-000001 (joint 249).
  clickJob();
  EXPECT_EQ(model.SortColumn(), JointColumn::Job);
  EXPECT_FALSE(model.SortDescending());
  EXPECT_EQ(model.data(model.index(0, 1)).toString().toStdString(), "J-000001");
  EXPECT_EQ(model.data(model.index(0, 2)).toInt(), 249);
  EXPECT_EQ(model.data(model.index(249, 2)).toInt(), 0);
  EXPECT_EQ(store.queries.back().sortBy, JointColumn::Job);
  EXPECT_FALSE(store.queries.back().descending);

  clickJob();
  EXPECT_TRUE(model.SortDescending());
  EXPECT_EQ(model.data(model.index(0, 1)).toString().toStdString(), "J-000250");
  EXPECT_EQ(model.data(model.index(0, 2)).toInt(), 0);
  EXPECT_EQ(store.queries.back().sortBy, JointColumn::Job);
  EXPECT_TRUE(store.queries.back().descending);
  EXPECT_EQ(store.queries.back().offset, 0);
  // The counts are the filter's, whatever the order.
  EXPECT_EQ(model.rowCount(), 250);
}

TEST(JointTableModel, KeepsAFewPagesNearTheLastOneRead) {
  ListStore store(Joints(10000));
  JointTableModel model;
  model.SetStore(&store);
  for (int row = 0; row < 10000; row += 100) ASSERT_NE(model.EntryAt(row), nullptr);
  EXPECT_EQ(model.PagesRead(), 100);
  EXPECT_LE(model.CachedPages(), JointTableModel::kCachedPages);

  // The page read last and its neighbours are kept; the first is gone.
  const std::size_t before = store.queries.size();
  ASSERT_NE(model.EntryAt(9999), nullptr);
  ASSERT_NE(model.EntryAt(9850), nullptr);
  EXPECT_EQ(store.queries.size(), before);
  ASSERT_NE(model.EntryAt(5), nullptr);
  EXPECT_EQ(store.queries.size(), before + 1);
  EXPECT_EQ(store.queries.back().offset, 0);

  EXPECT_EQ(model.CachedRowOf("/reports/5.wdx"), 5);
  EXPECT_EQ(model.CachedRowOf("/reports/5000.wdx"), std::nullopt);  // not among the pages kept
  EXPECT_EQ(model.EntryAt(10000), nullptr);
  EXPECT_EQ(model.EntryAt(-1), nullptr);
}

TEST(JointTableModel, ARowNearItsPagesEndHasTheNextPageReadAheadWhenTheLoopIsIdle) {
  ListStore store(Joints(1000));
  JointTableModel model;
  model.SetStore(&store);
  // Row 170 is in the second page (100..199), 30 rows from its end.
  EXPECT_EQ(model.data(model.index(170, 2)).toInt(), 170);
  ASSERT_EQ(store.queries.size(), 1u);
  EXPECT_EQ(store.queries[0].offset, 100);
  QApplication::processEvents();
  ASSERT_EQ(store.queries.size(), 2u);
  EXPECT_EQ(store.queries[1].offset, 200);
  // Scrolling onto it reads nothing more.
  EXPECT_EQ(model.data(model.index(230, 2)).toInt(), 230);
  EXPECT_EQ(store.queries.size(), 2u);

  // Near a page's start, the page before; the middle of a page, none.
  ASSERT_NE(model.EntryAt(905), nullptr);
  EXPECT_EQ(model.data(model.index(905, 2)).toInt(), 905);
  QApplication::processEvents();
  EXPECT_EQ(store.queries.back().offset, 800);
  const std::size_t before = store.queries.size();
  EXPECT_EQ(model.data(model.index(850, 2)).toInt(), 850);
  QApplication::processEvents();
  EXPECT_EQ(store.queries.size(), before);
  // Past the last row there is no page to read ahead.
  EXPECT_EQ(model.data(model.index(990, 2)).toInt(), 990);
  QApplication::processEvents();
  for (const JointQuery& query : store.queries) EXPECT_LT(query.offset, 1000);
}

TEST(JointTableModel, AFailedReadIsSaidOnceAndShowsNoRows) {
  ListStore store(Joints(500));
  store.failQueries = true;
  JointTableModel model;
  QSignalSpy failed(&model, &JointTableModel::StoreFailed);
  model.SetStore(&store);
  EXPECT_EQ(model.EntryAt(0), nullptr);
  EXPECT_EQ(model.EntryAt(250), nullptr);
  EXPECT_FALSE(model.data(model.index(0, 1)).isValid());
  EXPECT_EQ(store.queries.size(), 1u);  // not asked again at every paint
  QApplication::processEvents();
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(model.LastStatus(), kStoreCorrupt);
  EXPECT_EQ(model.LastError(), "database disk image is malformed");

  // A reset (the next filter or scan) asks again.
  store.failQueries = false;
  model.Refresh();
  ASSERT_NE(model.EntryAt(0), nullptr);
  EXPECT_EQ(model.LastStatus(), 0);
}

TEST(JointTableModel, CountsReadWithThousandsAndTheSingular) {
  struct Case {
    std::int64_t joints, duplicates;
    const char* text;
  };
  for (const Case& c :
       {Case{1284, 3, "1,284 joints, 3 duplicates"}, Case{1, 1, "1 joint, 1 duplicate"},
        Case{0, 0, "0 joints, 0 duplicates"}, Case{100000, 0, "100,000 joints, 0 duplicates"},
        Case{1234567, 1000, "1,234,567 joints, 1,000 duplicates"}, Case{999, 2, "999 joints, 2 duplicates"}}) {
    JointCounts counts;
    counts.joints = c.joints;
    counts.duplicates = c.duplicates;
    EXPECT_EQ(JointCountsText(counts), c.text);
  }
  EXPECT_EQ(UnreadableText(0), "");
  EXPECT_EQ(UnreadableText(1), "1 file could not be read");
  EXPECT_EQ(UnreadableText(2), "2 files could not be read");
  EXPECT_EQ(UnreadableText(4096), "4,096 files could not be read");
  EXPECT_EQ(ThousandsText(-1284), "-1,284");
  EXPECT_EQ(ThousandsText(INT64_MIN), "-9,223,372,036,854,775,808");
}

TEST(RegisterLocation, APasswordInAConnectionStringIsFoundInEveryForm) {
  struct Case {
    const char* connection;
    bool password;
  };
  for (const Case& c : {
           Case{"postgresql://inspector@db.example/joints", false},
           Case{"postgresql://inspector:s3cret@db.example/joints", true},
           Case{"postgres://inspector:s3cret@db.example:5433/joints?sslmode=require", true},
           Case{"postgresql://inspector:@db.example/joints", false},  // an empty password is no secret
           Case{"postgresql:///joints?host=/run/postgresql", false},
           Case{"postgresql://db.example/joints?user=i&password=s3cret", true},
           Case{"postgresql://db.example/joints?user=i&pass%77ord=s3cret", true},
           Case{"postgresql://db.example/joints?passfile=/home/i/.pgpass", false},
           Case{"postgresql://db.example/with:colon@path?x=1", false},  // after the authority
           Case{"host=db.example dbname=joints user=inspector", false},
           Case{"host=db.example dbname=joints password=s3cret", true},
           Case{"host=db.example dbname=joints password = 's3 cret'", true},
           Case{"dbname='my password=no' user=inspector", false},         // inside a quoted value
           Case{"dbname=joints application_name=a\\ password=x", false},  // an escaped space
           Case{"dbname=joints passfile=/home/i/.pgpass", false},
       }) {
    EXPECT_EQ(ConnectionStringHasPassword(c.connection), c.password) << c.connection;
  }
}

TEST(RegisterLocation, KindsAsTheStoreOpensThem) {
  EXPECT_EQ(KindOfLocation(""), RegisterKind::DefaultFile);
  EXPECT_EQ(KindOfLocation("/home/i/joints.sqlite"), RegisterKind::SqliteFile);
  EXPECT_EQ(KindOfLocation("postgresql://db/joints"), RegisterKind::Postgres);
  EXPECT_EQ(KindOfLocation("postgres://db/joints"), RegisterKind::Postgres);
  EXPECT_EQ(KindOfLocation("host=db dbname=joints"), RegisterKind::Postgres);
}

}  // namespace
}  // namespace kestrova
