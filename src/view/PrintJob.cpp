#include "view/PrintJob.h"

#include <utility>

#include "report/RecordLayout.h"

namespace kestrova {

PrintRun RunPrintLoop(PrintHooks& hooks, PrintInfo& info, PrintSurface& surface, const PrintPreparation& prepare,
                      const PrintProgress& progress) {
  if (!hooks.OnPreparePrinting(info, prepare)) return PrintRun::kCancelled;
  hooks.OnBeginPrinting(surface, info);
  const int pages = info.PageCount();
  PrintRun result = PrintRun::kPrinted;
  info.continuePrinting = true;
  for (info.currentPage = 1; info.currentPage <= pages && info.continuePrinting; ++info.currentPage) {
    if (progress && !progress(info.currentPage, pages)) {
      surface.Abort();
      result = PrintRun::kStopped;
      break;
    }
    hooks.OnPrint(surface, info);
    if (surface.Failed()) {
      result = PrintRun::kStopped;
      break;
    }
  }
  hooks.OnEndPrinting(surface, info);
  return result;
}

PrintJob::PrintJob(CKestrovaDoc& doc, const ReportPage& page, Prompts& prompts, OpenReport open)
    : doc_(doc), page_(page), prompts_(prompts), open_(std::move(open)) {}

void PrintJob::Clear() {
  m_files.clear();
  m_nextFile.reset();
  m_bPrintMany = false;
  m_bPrintFourUp = false;
}

void PrintJob::StartMany(std::vector<std::string> files) {
  Clear();
  m_files = std::move(files);
  if (!m_files.empty()) m_nextFile = 0;
  m_bPrintMany = true;
}

void PrintJob::StartFourUp(std::vector<std::string> files) {
  Clear();
  m_files = std::move(files);
  if (!m_files.empty()) m_nextFile = 0;
  m_bPrintFourUp = true;
}

int PrintJob::FourUpPageCount(std::size_t files) {
  const std::size_t pages = (files + FourUpSheet::kSlots - 1) / FourUpSheet::kSlots;
  return pages == 0 ? 1 : static_cast<int>(pages);
}

bool PrintJob::OnPreparePrinting(PrintInfo& info, const PrintPreparation& prepare) {
  info.maxPage = 0;
  info.collate = false;
  info.printToFile = false;
  skipped_ = 0;
  endedByFamily_ = false;
  if (m_bPrintMany) {
    info.maxPage = static_cast<int>(m_files.size());
    m_bPrintMany = false;
  } else if (m_bPrintFourUp) {
    info.maxPage = FourUpPageCount(m_files.size());
  }
  const bool prepared = !prepare || prepare(info);
  // A cancelled dialog leaves no job pending: the next Print prints the
  // displayed report.
  if (!prepared) Clear();
  return prepared;
}

void PrintJob::OnBeginPrinting(PrintSurface& /*surface*/, PrintInfo& /*info*/) {}

bool PrintJob::OpenNextFile() {
  while (m_nextFile && *m_nextFile < m_files.size()) {
    const std::string& path = m_files[*m_nextFile];
    ++*m_nextFile;
    if (*m_nextFile == m_files.size()) m_nextFile.reset();
    // A file that cannot be opened has said why; the job goes on with the
    // next one rather than print the report before it again.
    if (open_(path)) return true;
    ++skipped_;
  }
  m_nextFile.reset();
  return false;
}

bool PrintJob::PrepareFourUpPage(PrintSurface& surface, PrintInfo& info) {
  m_fourUp.count = 0;
  for (std::vector<std::string>& slot : m_fourUp.lines) {
    slot.clear();
    if (!OpenNextFile()) break;
    ++m_fourUp.count;
    const std::string id = doc_.GetReportIdentifier();
    if (id != kIdZvkUz && id != kIdZvkKe) {
      EndJob(surface, info, kFourUpOnlyText, kFourUpOnlyCaption);
      return false;
    }
    slot = doc_.m_reportLines;
    if (!m_nextFile) break;
  }
  return m_fourUp.count > 0;
}

void PrintJob::EndJob(PrintSurface& surface, PrintInfo& info, const char* text, const char* caption) {
  surface.Abort();
  m_nextFile.reset();
  endedByFamily_ = true;
  info.continuePrinting = false;
  prompts_.Message(text, caption, PromptIcon::Stop);
}

void PrintJob::OnPrint(PrintSurface& surface, PrintInfo& info) {
  if (m_nextFile) {
    const bool page = m_bPrintFourUp ? PrepareFourUpPage(surface, info) : OpenNextFile();
    if (!page) {
      // Ended by the job, or every file left failed to open: no sheet is
      // started for nothing.
      info.continuePrinting = false;
      return;
    }
  } else if (!m_files.empty()) {
    // A multi-report job whose files are all printed.
    info.continuePrinting = false;
    return;
  }
  DeviceContext& dc = surface.StartPage();
  if (m_bPrintFourUp) {
    fourUpPage_.Draw(m_fourUp, dc);
  } else {
    page_.Draw(doc_, dc);
  }
}

void PrintJob::OnEndPrinting(PrintSurface& /*surface*/, PrintInfo& /*info*/) {
  // After four reports a page the window shows none of them; after one a
  // page the last one printed stays.
  if (m_bPrintFourUp) {
    doc_.DeleteContents();
    doc_.UpdateAllViews();
  }
  Clear();
  m_fourUp = FourUpSheet{};
}

}  // namespace kestrova
