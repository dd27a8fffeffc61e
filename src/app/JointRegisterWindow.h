#pragma once

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/JointTableModel.h"
#include "register/JointStore.h"
#include "register/OpenJointStore.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace kestrova {

class CKestrovaApp;
class CMainFrame;
class RegisterScanner;

// The "Joint Register" window: every report of the report folder in one
// list, filtered and sorted by the register's store, read a page at a
// time. A row opens its report in the main window; the selection is
// exported or printed through the main window's own commands. The window
// follows the report folder: a change there, a download or an extraction
// rescans it, off this thread. The main window owns it for the run; closing
// it only hides it, so its list stays for the main window's Page Down.
class JointRegisterWindow final : public QMainWindow {
  Q_OBJECT

 public:
  JointRegisterWindow(CKestrovaApp& app, CMainFrame& frame);
  ~JointRegisterWindow() override;

  // Opens the register the settings name (closing the one open) and
  // rescans the report folder into it.
  void Reopen();
  // Scans the report folder again, off this thread; a request while a scan
  // runs is kept and run once that one ends.
  void RequestRescan();
  bool Scanning() const { return scanning_; }

  // The joint `delta` rows from the one shown in the main window (shownPath)
  // in the list as it is filtered and sorted now, selected in the table;
  // nothing at either end of the list or with an empty list. When the shown
  // report is not in the list (or not among the rows read so far), Page
  // Down starts at the list's first joint and Page Up at its last.
  std::optional<std::string> Step(const std::string& shownPath, int delta);

  // Opens a row's report in the main window, by the normal open path.
  void OpenRow(int row);
  // The entries of the selected rows, in the table's order.
  std::vector<JointEntry> SelectedEntries() const;

  // The actions of the window's toolbar.
  void ExportCsv();
  void ExportSummaryCsv();
  // The summary CSV of the selected rows, or of every row matching the
  // filter when none is selected, into path. Answers 0 or a negative status.
  int WriteSummaryCsv(const std::string& path);
  void PrintMany();
  void PrintFourUp();
  void ShowUnreadable();
  // Chooses the procedure of the selected joint's job or folder (a small
  // dialog with the procedure list) and checks those joints again.
  void ChooseProcedure();
  // What the dialog does once chosen: the procedure of the entry's job or
  // folder ("" takes the choice back); the joints are checked again and the
  // table shows their verdicts. Answers 0 or the store's status.
  int SetProcedureOf(const JointEntry& entry, ProcedureScope scope, const std::string& procedure,
                     RecheckSummary& summary);
  // Sets the damaged SQLite register aside, opens a fresh one and fills it
  // from the report folder.
  void Rebuild();

  JointTableModel& Model() { return *model_; }
  QTableView* Table() const { return table_; }
  JointStore* Store() const { return store_.get(); }
  // The filter the bar shows, applied now instead of after the pause the
  // typing is waited for.
  void ApplyFilter();
  // The message shown over the table when the register cannot be used ("" when none).
  QString ProblemText() const;

 signals:
  // A scan ended and the table shows its result.
  void ScanFinished(int status);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildFilterBar(QWidget* parent, QVBoxLayout* layout);
  void BuildActions();
  void OpenStore();
  void CloseStores();
  void ShowProblem(int status, const std::string& message);
  void UpdateCounts();
  void UpdateStatuses();
  void WatchReportFolder();
  void OnScanProgress(qint64 done, qint64 found);
  void OnScanFinished(int status, qint64 seen, qint64 read, qint64 removed, qint64 unreadable, const QString& error);
  std::string Location() const;
  std::string ReportFolderPath() const;
  void PrintEntries(bool fourUp);

  CKestrovaApp& app_;
  CMainFrame& frame_;
  StoreIdentity identity_;
  std::string location_;  // of the store open now
  std::unique_ptr<JointStore> store_;
  JointTableModel* model_;

  QLineEdit* search_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QComboBox* family_ = nullptr;
  QComboBox* status_ = nullptr;
  QComboBox* check_ = nullptr;
  QCheckBox* duplicates_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* counts_ = nullptr;
  QPushButton* unreadable_ = nullptr;
  QWidget* problem_ = nullptr;
  QLabel* problemText_ = nullptr;
  QPushButton* rebuild_ = nullptr;
  QLabel* scanStatus_ = nullptr;

  // Typing waits for a pause before the store is asked again.
  QTimer filterTimer_;
  // A burst of changes in the report folder (an extraction writes many
  // files) is one rescan.
  QTimer rescanTimer_;
  QFileSystemWatcher watcher_;

  std::atomic<bool> stopScan_{false};
  QThread scanThread_;
  RegisterScanner* scanner_ = nullptr;  // lives on scanThread_
  bool scanning_ = false;
  bool scanAgain_ = false;

  // The row opened last from this window, and its file: where Page Down
  // goes on from.
  std::optional<int> openedRow_;
  std::string openedPath_;
};

inline constexpr const char* kRegisterWindowTitle = "Joint Register";

}  // namespace kestrova
