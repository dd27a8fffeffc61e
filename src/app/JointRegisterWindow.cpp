#include "app/JointRegisterWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "app/CKestrovaApp.h"
#include "app/CMainFrame.h"
#include "app/JointRowDelegate.h"
#include "app/RegisterLocation.h"
#include "app/RegisterScanner.h"
#include "check/ProcedureLibrary.h"
#include "platform/TextEncoding.h"
#include "register/RegisterCheck.h"
#include "register/SummaryCsv.h"
#include "report/CKestrovaDoc.h"
#include "report/FileWrite.h"
#include "view/CsvConversion.h"

namespace kestrova {
namespace {

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A date field's text as the filter takes it: a whole, real date, or
// nothing (an empty field, or a date still being typed).
std::string DateOf(const QLineEdit& edit) {
  const QString text = edit.text().trimmed();
  const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  return date.isValid() ? text.toStdString() : std::string();
}

constexpr int kFilterPauseMs = 200;
constexpr int kRescanPauseMs = 500;

}  // namespace

JointRegisterWindow::JointRegisterWindow(CKestrovaApp& app, CMainFrame& frame)
    : QMainWindow(&frame, Qt::Window),
      app_(app),
      frame_(frame),
      identity_(StoreIdentity::OfThisProcess()),
      model_(new JointTableModel(this)) {
  setObjectName(QStringLiteral("jointRegister"));
  setWindowTitle(QString::fromUtf8(kRegisterWindowTitle));
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  BuildFilterBar(central, layout);

  // The register cannot be used: the store's message, and for a damaged
  // SQLite file the way out.
  problem_ = new QWidget(central);
  problem_->setObjectName(QStringLiteral("registerProblem"));
  auto* problemRow = new QHBoxLayout(problem_);
  problemRow->setContentsMargins(0, 0, 0, 0);
  problemText_ = new QLabel(problem_);
  problemText_->setObjectName(QStringLiteral("problemText"));
  problemText_->setWordWrap(true);
  problemText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rebuild_ = new QPushButton(QStringLiteral("Rebuild"), problem_);
  rebuild_->setObjectName(QStringLiteral("rebuildButton"));
  rebuild_->setToolTip(QStringLiteral("Set the damaged register aside and fill a new one from the report folder"));
  connect(rebuild_, &QPushButton::clicked, this, &JointRegisterWindow::Rebuild);
  problemRow->addWidget(problemText_, 1);
  problemRow->addWidget(rebuild_);
  problem_->hide();
  layout->addWidget(problem_);

  table_ = new QTableView(central);
  table_->setObjectName(QStringLiteral("jointTable"));
  table_->setModel(model_);
  table_->setItemDelegate(new JointRowDelegate(table_));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  // Fixed row heights: the view then never measures rows it does not show,
  // so no page is read for a row off the screen.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSortIndicator(static_cast<int>(JointColumn::DateTime), Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  const int character = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int widths[JointTableModel::kColumns] = {19, 14, 6, 10, 10, 11, 13, 18, 17, 5, 12};
  for (int column = 0; column < JointTableModel::kColumns; ++column) {
    table_->setColumnWidth(column, widths[column] * character);
  }
  // Enter or a double click (the view's "activated").
  connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) { OpenRow(index.row()); });
  layout->addWidget(table_, 1);

  auto* countsRow = new QHBoxLayout;
  counts_ = new QLabel(central);
  counts_->setObjectName(QStringLiteral("countsLabel"));
  unreadable_ = new QPushButton(central);
  unreadable_->setObjectName(QStringLiteral("unreadableButton"));
  unreadable_->setFlat(true);
  unreadable_->hide();
  connect(unreadable_, &QPushButton::clicked, this, &JointRegisterWindow::ShowUnreadable);
  countsRow->addWidget(counts_);
  countsRow->addWidget(unreadable_);
  countsRow->addStretch(1);
  layout->addLayout(countsRow);
  setCentralWidget(central);

  BuildActions();
  scanStatus_ = new QLabel(this);
  scanStatus_->setObjectName(QStringLiteral("scanStatus"));
  statusBar()->addWidget(scanStatus_, 1);

  filterTimer_.setSingleShot(true);
  filterTimer_.setInterval(kFilterPauseMs);
  connect(&filterTimer_, &QTimer::timeout, this, &JointRegisterWindow::ApplyFilter);
  rescanTimer_.setSingleShot(true);
  rescanTimer_.setInterval(kRescanPauseMs);
  connect(&rescanTimer_, &QTimer::timeout, this, &JointRegisterWindow::RequestRescan);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    // A new download folder is watched from now on; a burst of changes is
    // one rescan.
    WatchReportFolder();
    rescanTimer_.start();
  });

  connect(model_, &JointTableModel::modelReset, this, &JointRegisterWindow::UpdateCounts);
  connect(model_, &JointTableModel::StatusesSeen, this, &JointRegisterWindow::UpdateStatuses);
  connect(model_, &JointTableModel::StoreFailed, this,
          [this] { ShowProblem(model_->LastStatus(), model_->LastError()); });

  scanner_ = new RegisterScanner(identity_, stopScan_);
  scanner_->moveToThread(&scanThread_);
  connect(&scanThread_, &QThread::finished, scanner_, &QObject::deleteLater);
  connect(scanner_, &RegisterScanner::Progress, this, &JointRegisterWindow::OnScanProgress);
  connect(scanner_, &RegisterScanner::Finished, this, &JointRegisterWindow::OnScanFinished);
  scanThread_.setObjectName(QStringLiteral("registerScan"));
  scanThread_.start();

  resize(1100, 600);
  Reopen();
}

JointRegisterWindow::~JointRegisterWindow() {
  // A scan running ends at its next file; what it did is kept.
  stopScan_ = true;
  scanThread_.quit();
  scanThread_.wait();
  model_->SetStore(nullptr);
}

void JointRegisterWindow::BuildFilterBar(QWidget* parent, QVBoxLayout* layout) {
  auto* bar = new QHBoxLayout;
  search_ = new QLineEdit(parent);
  search_->setObjectName(QStringLiteral("searchEdit"));
  search_->setPlaceholderText(QStringLiteral("Job, joint, operator, machine or passport"));
  search_->setClearButtonEnabled(true);
  bar->addWidget(search_, 2);

  const auto dateEdit = [parent](const char* name, const char* tip) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    edit->setToolTip(QString::fromUtf8(tip));
    edit->setClearButtonEnabled(true);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}(-\\d{0,2}(-\\d{0,2})?)?")), edit));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
    return edit;
  };
  from_ = dateEdit("fromEdit", "The first day shown (empty: no first day)");
  to_ = dateEdit("toEdit", "The last day shown (empty: no last day)");
  bar->addWidget(new QLabel(QStringLiteral("From"), parent));
  bar->addWidget(from_);
  bar->addWidget(new QLabel(QStringLiteral("To"), parent));
  bar->addWidget(to_);

  family_ = new QComboBox(parent);
  family_->setObjectName(QStringLiteral("familyBox"));
  family_->addItem(QStringLiteral("All families"), -1);
  for (ReportFamily family : {ReportFamily::Controller, ReportFamily::LoggerPacked, ReportFamily::LoggerFixed}) {
    family_->addItem(QString::fromUtf8(FamilyTitle(family)), static_cast<int>(family));
  }
  bar->addWidget(family_);

  status_ = new QComboBox(parent);
  status_->setObjectName(QStringLiteral("statusBox"));
  status_->addItem(QStringLiteral("All statuses"), QString());
  status_->addItem(QStringLiteral("Complete"), QStringLiteral("Complete"));
  status_->addItem(QStringLiteral("Fail"), QStringLiteral("Fail"));
  status_->setToolTip(QStringLiteral("\"Fail\" is every failure; the others are the statuses met in the list"));
  bar->addWidget(status_);

  check_ = new QComboBox(parent);
  check_->setObjectName(QStringLiteral("checkBox"));
  check_->addItem(QStringLiteral("All results"), QString());
  check_->addItem(QStringLiteral("FAIL"), QStringLiteral("FAIL"));
  check_->addItem(QStringLiteral("WARN"), QStringLiteral("WARN"));
  check_->addItem(QStringLiteral("Not checked"), QStringLiteral("NOT CHECKED"));
  check_->setToolTip(QStringLiteral("The joints whose procedure check gave this result"));
  bar->addWidget(check_);

  duplicates_ = new QCheckBox(QStringLiteral("Duplicates only"), parent);
  duplicates_->setObjectName(QStringLiteral("duplicatesBox"));
  duplicates_->setToolTip(QStringLiteral("Joints held by more than one file"));
  bar->addWidget(duplicates_);
  layout->addLayout(bar);

  const auto later = [this] { filterTimer_.start(); };
  connect(search_, &QLineEdit::textChanged, this, later);
  connect(from_, &QLineEdit::textChanged, this, later);
  connect(to_, &QLineEdit::textChanged, this, later);
  connect(family_, &QComboBox::currentIndexChanged, this, later);
  connect(status_, &QComboBox::currentIndexChanged, this, later);
  connect(check_, &QComboBox::currentIndexChanged, this, later);
  connect(duplicates_, &QCheckBox::toggled, this, later);
}

void JointRegisterWindow::BuildActions() {
  QToolBar* tools = addToolBar(QStringLiteral("Register"));
  tools->setObjectName(QStringLiteral("registerTools"));
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const auto add = [this, tools](const char* name, const char* text, const char* tip,
                                 void (JointRegisterWindow::*slot)()) {
    QAction* action = tools->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    action->setToolTip(QString::fromUtf8(tip));
    action->setStatusTip(QString::fromUtf8(tip));
    connect(action, &QAction::triggered, this, slot);
  };
  add("rescanAction", "&Rescan", "Read the report folder again", &JointRegisterWindow::RequestRescan);
  tools->addSeparator();
  add("exportCsvAction", "Export &CSV", "The CSV export of each selected machine-controller report",
      &JointRegisterWindow::ExportCsv);
  add("exportSummaryAction", "Export &Summary CSV...",
      "One row per joint: the selected rows, or every row shown when none is selected",
      &JointRegisterWindow::ExportSummaryCsv);
  tools->addSeparator();
  add("procedureAction", "Choose &Procedure...",
      "The procedure the selected joint's job or download folder is checked against",
      &JointRegisterWindow::ChooseProcedure);
  tools->addSeparator();
  add("printManyAction", "Print &Many...", "Print the selected reports", &JointRegisterWindow::PrintMany);
  add("printFourUpAction", "Print &4 on Page...", "Print the selected reports four to a page",
      &JointRegisterWindow::PrintFourUp);
}

std::string JointRegisterWindow::Location() const {
  return app_.Settings().GetProfileString(kSettingsSection, kKeyRegisterDatabase, "");
}

std::string JointRegisterWindow::ReportFolderPath() const {
  return app_.Folder().StoredReportFolder();
}

void JointRegisterWindow::CloseStores() {
  // The scanner's store first: a blocking call waits for a scan running to
  // stop at its next file, after which nothing holds the file open.
  stopScan_ = true;
  QMetaObject::invokeMethod(scanner_, &RegisterScanner::Close, Qt::BlockingQueuedConnection);
  stopScan_ = false;
  model_->SetStore(nullptr);
  store_.reset();
  openedRow_.reset();
}

void JointRegisterWindow::OpenStore() {
  location_ = Location();
  OpenedStore opened = OpenJointStore(location_, identity_);
  if (opened.store == nullptr) {
    ShowProblem(opened.status < 0 ? opened.status : kStoreFailed, opened.error);
    return;
  }
  problem_->hide();
  store_ = std::move(opened.store);
  model_->SetStore(store_.get());
}

void JointRegisterWindow::Reopen() {
  CloseStores();
  OpenStore();
  WatchReportFolder();
  RequestRescan();
}

void JointRegisterWindow::ShowProblem(int status, const std::string& message) {
  QString text = Utf8(message);
  if (text.isEmpty()) text = QStringLiteral("The joint register could not be read (status %1).").arg(status);
  // Only a damaged SQLite file is rebuilt here; a server's register is
  // shared, and another program's schema is not ours to throw away.
  const bool damaged = status == kStoreCorrupt && KindOfLocation(location_) != RegisterKind::Postgres;
  if (damaged) {
    text += QStringLiteral(
        "\nRebuild sets the damaged file aside (nothing is deleted) and fills a new register from the report "
        "folder.");
  }
  problemText_->setText(text);
  rebuild_->setVisible(damaged);
  problem_->show();
}

QString JointRegisterWindow::ProblemText() const {
  return problem_->isHidden() ? QString() : problemText_->text();
}

void JointRegisterWindow::Rebuild() {
  const std::string path = location_.empty() ? DefaultRegisterPath() : location_;
  CloseStores();
  std::string movedTo;
  const int status = SetAsideDamagedRegister(path, movedTo);
  if (status < 0) {
    ShowProblem(status, "The damaged register " + path + " could not be set aside: " +
                            std::error_code(-status, std::generic_category()).message() + ".");
    return;
  }
  OpenStore();
  if (store_ == nullptr) return;
  scanStatus_->setText(QStringLiteral("The damaged register was moved to %1.").arg(Utf8(movedTo)));
  WatchReportFolder();
  RequestRescan();
}

void JointRegisterWindow::WatchReportFolder() {
  const QStringList watched = watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  const QString root = Utf8(ReportFolderPath());
  if (root.isEmpty() || !QDir(root).exists()) return;
  QStringList folders{root};
  // The download folders directly under it: an extraction writes there.
  const QDir dir(root);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) folders.push_back(dir.filePath(name));
  watcher_.addPaths(folders);
}

void JointRegisterWindow::RequestRescan() {
  if (scanning_) {
    scanAgain_ = true;
    return;
  }
  const std::string folder = ReportFolderPath();
  if (folder.empty()) return;
  scanning_ = true;
  scanStatus_->setText(QStringLiteral("Scanning the report folder..."));
  const QString location = Utf8(Location());
  const QString root = Utf8(folder);
  RegisterScanner* scanner = scanner_;
  QMetaObject::invokeMethod(
      scanner_, [scanner, location, root] { scanner->Run(location, root); }, Qt::QueuedConnection);
}

void JointRegisterWindow::OnScanProgress(qint64 done, qint64 found) {
  scanStatus_->setText(QStringLiteral("Scanning the report folder: %1 of %2 files")
                           .arg(Utf8(ThousandsText(done)), Utf8(ThousandsText(found))));
}

void JointRegisterWindow::OnScanFinished(int status, qint64 seen, qint64 read, qint64 removed, qint64 unreadable,
                                         const QString& error) {
  scanning_ = false;
  if (status < 0 && status != kStoreStopped) {
    scanStatus_->setText(QStringLiteral("The scan failed: %1").arg(error));
    if (status == kStoreCorrupt) ShowProblem(status, error.toStdString());
  } else {
    scanStatus_->setText(QStringLiteral("%1 report files: %2 read, %3 gone, %4 unreadable")
                             .arg(Utf8(ThousandsText(seen)), Utf8(ThousandsText(read)), Utf8(ThousandsText(removed)),
                                  Utf8(ThousandsText(unreadable))));
  }
  // The table shows what the scan left, in the same filter and order; the
  // row the user stood on stays current where it still is.
  if (store_ != nullptr) {
    const int current = table_->currentIndex().row();
    model_->Refresh();
    if (current >= 0 && current < model_->rowCount()) {
      table_->setCurrentIndex(model_->index(current, 0));
    }
  }
  emit ScanFinished(status);
  if (scanAgain_) {
    scanAgain_ = false;
    RequestRescan();
  }
}

void JointRegisterWindow::ApplyFilter() {
  filterTimer_.stop();
  JointFilter filter;
  filter.text = search_->text().trimmed().toStdString();
  filter.from = DateOf(*from_);
  filter.to = DateOf(*to_);
  if (const int family = family_->currentData().toInt(); family >= 0) {
    filter.family = static_cast<ReportFamily>(family);
  }
  filter.status = status_->currentData().toString().toStdString();
  filter.check = check_->currentData().toString().toStdString();
  filter.duplicatesOnly = duplicates_->isChecked();
  openedRow_.reset();
  model_->SetFilter(filter);
}

int JointRegisterWindow::SetProcedureOf(const JointEntry& entry, ProcedureScope scope, const std::string& procedure,
                                        RecheckSummary& summary) {
  if (!store_) return kStoreFailed;
  const std::string& key = scope == ProcedureScope::Job ? entry.job : entry.folder;
  const int status = store_->SetProcedure(scope, key, procedure, summary);
  if (status != 0) {
    ShowProblem(status, store_->LastError());
    return status;
  }
  std::string said = std::string(scope == ProcedureScope::Job ? "Job " : "Folder ") + key + ": " +
                     (procedure.empty() ? "procedure choice cleared" : procedure) + "; " +
                     ThousandsText(summary.checked) + (summary.checked == 1 ? " joint" : " joints") + " checked again";
  if (summary.kept > 0) said += ", " + ThousandsText(summary.kept) + " kept the last verdict (file gone)";
  scanStatus_->setText(Utf8(said));
  model_->Refresh();
  return 0;
}

void JointRegisterWindow::ChooseProcedure() {
  const std::vector<JointEntry> selected = SelectedEntries();
  if (selected.empty() || !store_) {
    scanStatus_->setText(QStringLiteral("Select a joint: its job's or its folder's procedure is chosen"));
    return;
  }
  const JointEntry& entry = selected.front();
  std::vector<ProcedureChoice> choices;
  store_->ProcedureChoices(choices);
  const auto chosen = [&](ProcedureScope scope, const std::string& key) -> std::string {
    for (const ProcedureChoice& c : choices) {
      if (c.scope == scope && c.key == key) return c.procedure;
    }
    return {};
  };

  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("procedureDialog"));
  dialog.setWindowTitle(QStringLiteral("Choose Procedure"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* scope = new QComboBox(&dialog);
  scope->setObjectName(QStringLiteral("scopeBox"));
  scope->addItem(QStringLiteral("The joints of job %1").arg(Utf8(entry.job)), static_cast<int>(ProcedureScope::Job));
  scope->addItem(QStringLiteral("The joints of folder %1").arg(Utf8(entry.folder)),
                 static_cast<int>(ProcedureScope::Folder));
  layout->addWidget(scope);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("procedureList"));
  // Its text follows the scope chosen (selectCurrent).
  auto* none = new QListWidgetItem(list);
  none->setData(Qt::UserRole, QString());
  const ProcedureLibrary library = ProcedureLibrary::ForThisProgram();
  for (const Procedure& p : library.Procedures()) {
    auto* item = new QListWidgetItem(Utf8(p.name + (p.title.empty() ? "" : " — " + p.title)), list);
    item->setData(Qt::UserRole, Utf8(p.name));
    item->setToolTip(Utf8(p.source.document));
  }
  // The choice the scope holds now is the one selected.
  const auto selectCurrent = [&, list, scope] {
    const auto s = static_cast<ProcedureScope>(scope->currentData().toInt());
    const QString current = Utf8(chosen(s, s == ProcedureScope::Job ? entry.job : entry.folder));
    none->setText(s == ProcedureScope::Job
                      ? QStringLiteral("No choice (the folder's, else %1)").arg(kDefaultRegisterProcedure)
                      : QStringLiteral("No choice (%1)").arg(kDefaultRegisterProcedure));
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->data(Qt::UserRole).toString() == current) list->setCurrentRow(i);
    }
  };
  selectCurrent();
  connect(scope, &QComboBox::currentIndexChanged, &dialog, selectCurrent);
  layout->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(520, 360);
  if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) return;
  RecheckSummary summary;
  SetProcedureOf(entry, static_cast<ProcedureScope>(scope->currentData().toInt()),
                 list->currentItem()->data(Qt::UserRole).toString().toStdString(), summary);
}

void JointRegisterWindow::UpdateCounts() {
  const JointCounts& counts = model_->Counts();
  counts_->setText(Utf8(JointCountsText(counts)));
  const std::string unreadable = UnreadableText(counts.unreadable);
  unreadable_->setVisible(!unreadable.empty());
  unreadable_->setText(Utf8(unreadable));
  unreadable_->setToolTip(QStringLiteral("Show the files and why they could not be read"));
}

void JointRegisterWindow::UpdateStatuses() {
  // The statuses met so far join the filter's list, after its fixed three.
  for (const std::string& status : model_->SeenStatuses()) {
    const QString text = Utf8(status);
    if (status_->findData(text) < 0) status_->addItem(text, text);
  }
}

void JointRegisterWindow::ShowUnreadable() {
  if (store_ == nullptr) return;
  std::vector<FileEntry> files;
  if (const int status = store_->Unreadable(files); status < 0) {
    ShowProblem(status, store_->LastError());
    return;
  }
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("unreadableFiles"));
  dialog.setWindowTitle(QStringLiteral("Files That Could Not Be Read"));
  auto* list = new QTableWidget(static_cast<int>(files.size()), 2, &dialog);
  list->setObjectName(QStringLiteral("unreadableList"));
  list->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Reason")});
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->verticalHeader()->hide();
  for (int row = 0; row < static_cast<int>(files.size()); ++row) {
    list->setItem(row, 0, new QTableWidgetItem(Utf8(files[static_cast<std::size_t>(row)].path)));
    list->setItem(row, 1, new QTableWidgetItem(Utf8(files[static_cast<std::size_t>(row)].reason)));
  }
  list->resizeColumnsToContents();
  list->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dialog.resize(800, 360);
  dialog.exec();
}

void JointRegisterWindow::OpenRow(int row) {
  const JointEntry* entry = model_->EntryAt(row);
  if (entry == nullptr) return;
  // Copied: opening the report may rescan and so drop the page.
  const std::string path = entry->path;
  openedRow_ = row;
  openedPath_ = path;
  table_->setCurrentIndex(model_->index(row, 0));
  app_.OpenDocumentFile(path);
}

std::optional<std::string> JointRegisterWindow::Step(const std::string& shownPath, int delta) {
  const int rows = model_->rowCount();
  if (rows == 0 || delta == 0) return std::nullopt;
  std::optional<int> at;
  // Where the user went from here last, if the list still has that file
  // there; otherwise wherever the cached rows hold it.
  if (openedRow_ && openedPath_ == shownPath) {
    const JointEntry* entry = model_->EntryAt(*openedRow_);
    if (entry != nullptr && entry->path == shownPath) at = openedRow_;
  }
  if (!at && !shownPath.empty()) {
    at = model_->CachedRowOf(shownPath);
    // A list just filtered or sorted has no rows read yet: its first page
    // is where a day's review usually stands.
    if (!at && model_->EntryAt(0) != nullptr) at = model_->CachedRowOf(shownPath);
  }
  int next = 0;
  if (!at) {
    next = delta > 0 ? 0 : rows - 1;
  } else {
    next = *at + delta;
    if (next < 0 || next >= rows) return std::nullopt;
  }
  const JointEntry* entry = model_->EntryAt(next);
  if (entry == nullptr) return std::nullopt;
  const std::string path = entry->path;
  openedRow_ = next;
  openedPath_ = path;
  const QModelIndex index = model_->index(next, 0);
  table_->setCurrentIndex(index);
  table_->scrollTo(index);
  return path;
}

std::vector<JointEntry> JointRegisterWindow::SelectedEntries() const {
  std::set<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
  std::vector<JointEntry> entries;
  entries.reserve(rows.size());
  for (const int row : rows) {
    if (const JointEntry* entry = model_->EntryAt(row); entry != nullptr) entries.push_back(*entry);
  }
  return entries;
}

void JointRegisterWindow::ExportCsv() {
  const std::vector<JointEntry> entries = SelectedEntries();
  if (entries.empty()) {
    app_.Messages().Message("Select the joints to export first.", "Export CSV", PromptIcon::Information);
    return;
  }
  std::vector<std::string> controllers;
  std::size_t loggers = 0;
  for (const JointEntry& entry : entries) {
    if (entry.family == ReportFamily::Controller) {
      controllers.push_back(entry.path);
    } else {
      ++loggers;
    }
  }
  if (!controllers.empty()) {
    // Each report is opened as the document in turn, and enters the recent
    // files, as the File menu's conversion does.
    CsvConversion(app_.Doc(), app_.Folder(), app_.Messages(), [this](const std::string& path) {
      return app_.OpenDocumentFile(path);
    }).Run(controllers);
    frame_.OnDocumentChanged();
  }
  if (loggers > 0) {
    app_.Messages().Message(
        ThousandsText(static_cast<std::int64_t>(loggers)) +
            (loggers == 1 ? " data-logger report was" : " data-logger reports were") +
            " skipped: the CSV export is for machine-controller reports only. Export Summary CSV writes a row for "
            "every joint.",
        "Export CSV", PromptIcon::Information);
  }
}

void JointRegisterWindow::ExportSummaryCsv() {
  if (store_ == nullptr) return;
  const QString chosen =
      QFileDialog::getSaveFileName(this, QStringLiteral("Export Summary CSV"), Utf8(ReportFolderPath() + "joints.csv"),
                                   QStringLiteral("CSV files (*.csv);;All files (*)"));
  if (chosen.isEmpty()) return;
  const int status = WriteSummaryCsv(chosen.toStdString());
  if (status < 0) {
    // The store's own codes lie below the errnos; its message says why.
    const std::string why = status <= kStoreFailed && store_ != nullptr
                                ? store_->LastError()
                                : std::error_code(-status, std::generic_category()).message();
    app_.Messages().Message(
        "The summary could not be written to " + Utf8ToCp1252(chosen.toStdString()) + ": " + Utf8ToCp1252(why) + ".",
        "Export Summary CSV", PromptIcon::Stop);
    return;
  }
  scanStatus_->setText(QStringLiteral("The summary was written to %1.").arg(chosen));
}

int JointRegisterWindow::WriteSummaryCsv(const std::string& path) {
  if (store_ == nullptr) return -ENODEV;
  const int unit = app_.Doc().m_nPressureUnit;
  std::string text = SummaryCsvHeader(unit);
  std::vector<JointEntry> entries = SelectedEntries();
  if (!entries.empty()) {
    for (const JointEntry& entry : entries) text += SummaryCsvRow(entry, unit);
  } else {
    // Every row of the filter, in the table's order, a large page at a time.
    JointQuery query;
    query.filter = model_->Filter();
    query.sortBy = model_->SortColumn();
    query.descending = model_->SortDescending();
    query.limit = 1000;
    for (;;) {
      entries.clear();
      if (const int status = store_->Query(query, entries); status < 0) {
        ShowProblem(status, store_->LastError());
        return status;
      }
      for (const JointEntry& entry : entries) text += SummaryCsvRow(entry, unit);
      if (static_cast<std::int64_t>(entries.size()) < query.limit) break;
      query.offset += query.limit;
    }
  }
  return WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void JointRegisterWindow::PrintEntries(bool fourUp) {
  std::vector<std::string> files;
  for (const JointEntry& entry : SelectedEntries()) files.push_back(entry.path);
  if (files.empty()) {
    app_.Messages().Message("Select the joints to print first.", fourUp ? "Print 4 on Page" : "Print Many",
                            PromptIcon::Information);
    return;
  }
  frame_.PrintFiles(files, fourUp ? &PrintJob::StartFourUp : &PrintJob::StartMany);
}

void JointRegisterWindow::PrintMany() {
  PrintEntries(false);
}

void JointRegisterWindow::PrintFourUp() {
  PrintEntries(true);
}

void JointRegisterWindow::keyPressEvent(QKeyEvent* event) {
  // Escape hides the window like a dialog's; its list stays.
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace kestrova
