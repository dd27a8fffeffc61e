#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/PrintSurface.h"
#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "view/FourUpPage.h"
#include "view/ReportPage.h"

namespace kestrova {

// What one run of the page loop and its hooks share, as a print dialog
// and its printing loop hand it on.
struct PrintInfo {
  bool preview = false;  // print preview: no print dialog
  // What the print dialog is to offer: its highest page (0: one page is
  // printed), collation, and printing to a file.
  int maxPage = 0;
  bool collate = true;
  bool printToFile = true;
  int currentPage = 0;           // the page being printed, from 1
  bool continuePrinting = true;  // cleared to end the run before its last page
  int PageCount() const { return maxPage == 0 ? 1 : maxPage; }
};

// The print dialog (or nothing, for print preview and printing without a
// dialog): false when the user cancels it.
using PrintPreparation = std::function<bool(PrintInfo&)>;

// The hooks of a printing loop, in the order the loop calls them:
// preparation once (false ends the run with nothing printed), the
// beginning, one call per page, and the end.
class PrintHooks {
 public:
  virtual ~PrintHooks() = default;
  virtual bool OnPreparePrinting(PrintInfo& info, const PrintPreparation& prepare) = 0;
  virtual void OnBeginPrinting(PrintSurface& surface, PrintInfo& info) = 0;
  virtual void OnPrint(PrintSurface& surface, PrintInfo& info) = 0;
  virtual void OnEndPrinting(PrintSurface& surface, PrintInfo& info) = 0;
};

enum class PrintRun {
  kCancelled,  // the preparation was refused: nothing was printed
  kPrinted,    // the loop ran to its last page, or a hook ended it
  kStopped,    // the user cancelled, or the device failed, part-way
};

// Called before each page with its number and the run's page count; false
// cancels the run (a Cancel button).
using PrintProgress = std::function<bool(int page, int pages)>;

// The printing loop: prepares, begins, prints pages 1 to the page count
// while no hook clears `continuePrinting`, and ends. Every run that began
// is ended.
PrintRun RunPrintLoop(PrintHooks& hooks, PrintInfo& info, PrintSurface& surface, const PrintPreparation& prepare,
                      const PrintProgress& progress = {});

// The print job of the view: the displayed report as one page, or the
// report files chosen for one of the multi-report commands, opened one
// after the other as the current document: one per page, or four
// machine-controller reports per page.
class PrintJob final : public PrintHooks {
 public:
  // Opens a report file as the current document, as any opened file is
  // (the desktop's recent list included); false when it cannot be opened,
  // after its message.
  using OpenReport = std::function<bool(const std::string& path)>;

  PrintJob(CKestrovaDoc& doc, const ReportPage& page, Prompts& prompts, OpenReport open);

  // A multi-report job over the files chosen, in the order of the
  // selection; the next print run takes it.
  void StartMany(std::vector<std::string> files);
  void StartFourUp(std::vector<std::string> files);
  // No multi-report job pending or running.
  void Clear();

  bool OnPreparePrinting(PrintInfo& info, const PrintPreparation& prepare) override;
  void OnBeginPrinting(PrintSurface& surface, PrintInfo& info) override;
  void OnPrint(PrintSurface& surface, PrintInfo& info) override;
  void OnEndPrinting(PrintSurface& surface, PrintInfo& info) override;

  // A multi-report job has files left to print.
  bool HasNextFile() const { return m_nextFile.has_value(); }
  bool PrintManyFlag() const { return m_bPrintMany; }
  bool PrintFourUpFlag() const { return m_bPrintFourUp; }
  const FourUpSheet& FourUpPageLists() const { return m_fourUp; }
  // What the last run met: files that could not be opened (skipped), and
  // whether a report of the wrong family ended a four-up job.
  std::size_t SkippedFiles() const { return skipped_; }
  bool EndedByFamily() const { return endedByFamily_; }

  // The page count of a four-up job of `files` reports: a quarter, rounded
  // up, and at least one.
  static int FourUpPageCount(std::size_t files);

 private:
  // Opens the next file that can be opened, advancing past it and past
  // those that cannot; false when none is left.
  bool OpenNextFile();
  // The four slots of a four-up page; false when nothing is left to draw.
  bool PrepareFourUpPage(PrintSurface& surface, PrintInfo& info);
  void EndJob(PrintSurface& surface, PrintInfo& info, const char* text, const char* caption);

  CKestrovaDoc& doc_;
  const ReportPage& page_;
  Prompts& prompts_;
  OpenReport open_;
  FourUpPage fourUpPage_;

  // The job state. The chosen files are the job's own copy: opening a
  // report may not change what is printed.
  std::vector<std::string> m_files;
  std::optional<std::size_t> m_nextFile;
  bool m_bPrintMany = false;
  bool m_bPrintFourUp = false;
  FourUpSheet m_fourUp;
  std::size_t skipped_ = 0;
  bool endedByFamily_ = false;
};

inline constexpr const char* kPrintManyTitle = "Select Reports to Print";
inline constexpr const char* kPrintFourUpTitle = "Select Reports to Print (4 per page)";
inline constexpr const char* kFourUpOnlyText = "Thulex joint reports only!";
inline constexpr const char* kFourUpOnlyCaption = "Printing 4 reports per page...";

}  // namespace kestrova
