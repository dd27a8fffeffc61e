#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/VerdictColours.h"
#include "register/JointStore.h"

namespace kestrova {

// The joint register's table: the joints matching a filter, in the order
// of one column, read from the store a page at a time. Only the pages the
// view asks rows of are ever read, and only a few of them are kept, so a
// register of 100,000 joints costs what the rows on the screen cost; the
// row count comes from the store's count of the filter, never from
// reading the rows.
class JointTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns in the order shown; the same order as JointColumn.
  static constexpr int kColumns = 11;
  static constexpr std::int64_t kPageRows = 100;
  // Pages kept at most: a screen of rows spans two pages, and scrolling
  // back a little should not read them again.
  static constexpr std::size_t kCachedPages = 8;
  // A row this close to its page's end has the neighbouring page read
  // ahead, between two paints, so that the frame which scrolls onto it
  // only paints.
  static constexpr std::int64_t kReadAheadRows = 40;

  explicit JointTableModel(QObject* parent = nullptr);

  // The store the rows come from (not owned; null: no rows). Reads the
  // counts and empties the cache.
  void SetStore(JointStore* store);
  void SetFilter(const JointFilter& filter);
  const JointFilter& Filter() const { return filter_; }
  JointColumn SortColumn() const { return sortBy_; }
  bool SortDescending() const { return descending_; }
  // Reads the counts again and forgets the cached pages: the register
  // changed under the same filter (a scan ended).
  void Refresh();

  const JointCounts& Counts() const { return counts_; }
  // The status of the last read of the store (0 or negative) and its
  // message; a failed read shows no rows rather than stale ones.
  int LastStatus() const { return status_; }
  const std::string& LastError() const { return error_; }

  // The entry of a row, read with its page when that is not cached.
  const JointEntry* EntryAt(int row) const;
  // The row of the joint whose file is `path`, looked for in the cached
  // pages only (reading the whole list to find it would cost what paging
  // saves); nothing when it is not among them.
  std::optional<int> CachedRowOf(const std::string& path) const;
  // The status texts met in the rows read so far, for the status filter.
  const std::vector<std::string>& SeenStatuses() const { return seenStatuses_; }
  // How many pages have been read from the store since the last reset,
  // for the benchmark and the tests of the paging.
  std::int64_t PagesRead() const { return pagesRead_; }
  std::size_t CachedPages() const { return pages_.size(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // Sorting is the store's: the view's header click asks for a new order,
  // the cache is dropped and the first rows are read in that order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  // New status texts were met (SeenStatuses grew).
  void StatusesSeen();
  // A read of the store failed (LastStatus, LastError).
  void StoreFailed();

 private:
  void Reload();
  const std::vector<JointEntry>* Page(std::int64_t page) const;
  void NoteStatuses(const std::vector<JointEntry>& rows) const;
  void ReadAhead(std::int64_t row) const;

  JointStore* store_ = nullptr;
  JointFilter filter_;
  JointColumn sortBy_ = JointColumn::DateTime;
  bool descending_ = false;
  JointCounts counts_;
  int status_ = 0;
  std::string error_;
  // The page cache: read lazily from const data(), hence mutable. The page
  // asked for last is kept; the one farthest from it goes first.
  mutable std::map<std::int64_t, std::vector<JointEntry>> pages_;
  mutable std::int64_t pagesRead_ = 0;
  mutable std::vector<std::string> seenStatuses_;
  mutable bool failedRead_ = false;
  mutable std::vector<std::int64_t> readAhead_;  // pages to read when the loop is idle
};

// The counts line under the table: "1,284 joints, 3 duplicates", in the
// singular for one.
std::string JointCountsText(const JointCounts& counts);
// "2 files could not be read" ("1 file could not be read"); "" for none.
std::string UnreadableText(std::int64_t files);
// A count with commas between the thousands, whatever the locale.
std::string ThousandsText(std::int64_t value);
// The family as the table and the filter show it.
const char* FamilyTitle(ReportFamily family);

}  // namespace kestrova
