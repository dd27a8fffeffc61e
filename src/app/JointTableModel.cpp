#include "app/JointTableModel.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kestrova {
namespace {

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The last folder of a path: the download folder a report came with. The
// full path is the cell's tool tip.
std::string LastFolder(const std::string& folder) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

std::string ThousandsText(std::int64_t value) {
  const bool negative = value < 0;
  // Digits of the magnitude, built from the last; unsigned so that the
  // smallest value does not overflow on negation.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits;
  int inGroup = 0;
  do {
    if (inGroup == 3) {
      digits.push_back(',');
      inGroup = 0;
    }
    digits.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
    ++inGroup;
  } while (magnitude != 0);
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string JointCountsText(const JointCounts& counts) {
  return ThousandsText(counts.joints) + (counts.joints == 1 ? " joint, " : " joints, ") +
         ThousandsText(counts.duplicates) + (counts.duplicates == 1 ? " duplicate" : " duplicates");
}

std::string UnreadableText(std::int64_t files) {
  if (files <= 0) return {};
  return ThousandsText(files) + (files == 1 ? " file could not be read" : " files could not be read");
}

const char* FamilyTitle(ReportFamily family) {
  switch (family) {
    case ReportFamily::Controller:
      return "Machine controller";
    case ReportFamily::LoggerPacked:
      return "Data logger (packed)";
    case ReportFamily::LoggerFixed:
      return "Data logger (fixed)";
  }
  return "";
}

JointTableModel::JointTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void JointTableModel::SetStore(JointStore* store) {
  store_ = store;
  Reload();
}

void JointTableModel::SetFilter(const JointFilter& filter) {
  filter_ = filter;
  Reload();
}

void JointTableModel::Refresh() {
  Reload();
}

void JointTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumns) return;
  sortBy_ = static_cast<JointColumn>(column);
  descending_ = order == Qt::DescendingOrder;
  Reload();
}

void JointTableModel::Reload() {
  beginResetModel();
  pages_.clear();
  readAhead_.clear();
  pagesRead_ = 0;
  failedRead_ = false;
  counts_ = {};
  status_ = 0;
  error_.clear();
  if (store_ != nullptr) {
    status_ = store_->Count(filter_, counts_);
    if (status_ < 0) {
      error_ = store_->LastError();
      counts_ = {};
    }
  }
  endResetModel();
  if (status_ < 0) emit StoreFailed();
}

const std::vector<JointEntry>* JointTableModel::Page(std::int64_t page) const {
  const auto found = pages_.find(page);
  if (found != pages_.end()) return &found->second;
  if (store_ == nullptr || failedRead_) return nullptr;
  JointQuery query;
  query.filter = filter_;
  query.sortBy = sortBy_;
  query.descending = descending_;
  query.offset = page * kPageRows;
  query.limit = kPageRows;
  std::vector<JointEntry> rows;
  const int status = store_->Query(query, rows);
  if (status < 0) {
    // One failure is said once; the rows stay empty until the next reset
    // rather than asking the store again at every paint.
    failedRead_ = true;
    auto* self = const_cast<JointTableModel*>(this);
    self->status_ = status;
    self->error_ = store_->LastError();
    QMetaObject::invokeMethod(self, &JointTableModel::StoreFailed, Qt::QueuedConnection);
    return nullptr;
  }
  ++pagesRead_;
  NoteStatuses(rows);
  // Keep the pages nearest to this one.
  auto& kept = pages_[page] = std::move(rows);
  while (pages_.size() > kCachedPages) {
    auto farthest = pages_.begin();
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
      if (std::llabs(it->first - page) > std::llabs(farthest->first - page)) farthest = it;
    }
    pages_.erase(farthest);
  }
  return &kept;
}

void JointTableModel::NoteStatuses(const std::vector<JointEntry>& rows) const {
  bool grew = false;
  for (const JointEntry& entry : rows) {
    if (entry.status.empty()) continue;
    if (std::find(seenStatuses_.begin(), seenStatuses_.end(), entry.status) != seenStatuses_.end()) continue;
    seenStatuses_.push_back(entry.status);
    grew = true;
  }
  if (grew) {
    std::sort(seenStatuses_.begin(), seenStatuses_.end());
    QMetaObject::invokeMethod(const_cast<JointTableModel*>(this), &JointTableModel::StatusesSeen, Qt::QueuedConnection);
  }
}

void JointTableModel::ReadAhead(std::int64_t row) const {
  const std::int64_t page = row / kPageRows;
  const std::int64_t inPage = row % kPageRows;
  std::int64_t next = -1;
  if (inPage >= kPageRows - kReadAheadRows) next = page + 1;
  if (inPage < kReadAheadRows) next = page - 1;
  if (next < 0 || next * kPageRows >= counts_.joints || pages_.count(next) != 0) return;
  if (std::find(readAhead_.begin(), readAhead_.end(), next) != readAhead_.end()) return;
  const bool scheduled = !readAhead_.empty();
  readAhead_.push_back(next);
  if (scheduled) return;
  // After the paint that asked: a zero timer runs once the events queued
  // now (the paint among them) are done.
  QTimer::singleShot(0, const_cast<JointTableModel*>(this), [this] {
    const std::vector<std::int64_t> pages = std::move(readAhead_);
    readAhead_.clear();
    for (const std::int64_t page : pages) {
      if (pages_.count(page) == 0) Page(page);
    }
  });
}

const JointEntry* JointTableModel::EntryAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  const std::vector<JointEntry>* rows = Page(row / kPageRows);
  if (rows == nullptr) return nullptr;
  const std::size_t at = static_cast<std::size_t>(row % kPageRows);
  // The register may have changed between the count and this page (a scan
  // of another process): a short page has no such row.
  return at < rows->size() ? &(*rows)[at] : nullptr;
}

std::optional<int> JointTableModel::CachedRowOf(const std::string& path) const {
  for (const auto& [page, rows] : pages_) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].path == path) return static_cast<int>(page * kPageRows + static_cast<std::int64_t>(i));
    }
  }
  return std::nullopt;
}

int JointTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A view counts rows in int; a register beyond that shows its first
  // rows (the counts line still says how many there are).
  return static_cast<int>(std::min<std::int64_t>(counts_.joints, std::numeric_limits<int>::max()));
}

int JointTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant JointTableModel::data(const QModelIndex& index, int role) const {
  const auto column = static_cast<JointColumn>(index.column());
  const bool colours = column == JointColumn::Check && (role == Qt::BackgroundRole || role == Qt::ForegroundRole);
  if (!index.isValid() ||
      (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole && !colours)) {
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    const bool number = column == JointColumn::Joint || column == JointColumn::Files;
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  const JointEntry* entry = EntryAt(index.row());
  if (entry == nullptr) return {};
  if (role == Qt::DisplayRole) ReadAhead(index.row());
  if (colours) {
    const VerdictColours c = VerdictColoursOf(entry->checkVerdict);
    return role == Qt::BackgroundRole ? c.background : c.text;
  }
  if (role == Qt::ToolTipRole) {
    if (column == JointColumn::Check) {
      // The sentence of the first failing (or warning) finding, or why
      // the joint was not checked; a pass names its procedure.
      if (!entry->checkSentence.empty()) return Utf8(entry->checkSentence);
      if (!entry->checkProcedure.empty()) return Utf8("Checked against " + entry->checkProcedure);
      return {};
    }
    if (column == JointColumn::Folder) return Utf8(entry->folder);
    if (column == JointColumn::Files) return Utf8(entry->path);
    return {};
  }
  switch (column) {
    case JointColumn::DateTime:
      return Utf8(entry->dateTime);
    case JointColumn::Job:
      return Utf8(entry->job);
    case JointColumn::Joint:
      return entry->jointNumber ? QVariant(*entry->jointNumber) : QVariant(QString());
    case JointColumn::Employee:
      return Utf8(entry->employee);
    case JointColumn::Machine:
      return Utf8(entry->machineId);
    case JointColumn::Pipe:
      return Utf8(entry->pipe);
    case JointColumn::Status:
      return Utf8(entry->status);
    case JointColumn::Family:
      return QString::fromUtf8(FamilyTitle(entry->family));
    case JointColumn::Folder:
      return Utf8(LastFolder(entry->folder));
    case JointColumn::Files:
      return entry->fileCount;
    case JointColumn::Check:
      return Utf8(entry->checkVerdict);
  }
  return {};
}

QVariant JointTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  static const char* const kTitles[kColumns] = {"Date and Time", "Job",    "Joint",  "Operator", "Machine", "Pipe",
                                                "Status",        "Family", "Folder", "Files",    "Check"};
  if (section < 0 || section >= kColumns) return {};
  return QString::fromUtf8(kTitles[section]);
}

}  // namespace kestrova
