#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "report/ValueFormat.h"

namespace kestrova {

// The one document of the program: the bytes of one report file, the report
// lines built from them in the user's units, the user's settings, the
// prepared pressure curve of data-logger reports and the state that the
// view and the dialogs share with it. It never writes a report file.
//
// The record is outside input of any length and content. Every read of it
// is bounded: the positions that the original kept as pointers into the
// record (`m_pReadPos`, `m_pSamples`) are offsets here, checked at each use.
class CKestrovaDoc {
 public:
  CKestrovaDoc(Profile& profile, Prompts& prompts);

  // --- Loading -----------------------------------------------------------
  // Empties the document, reads the file whole and builds its report. On
  // failure says why through Prompts and leaves the document empty.
  bool OnOpenDocument(const std::string& path);
  // The load's own steps on bytes already in memory: record, reader
  // position, sample state, then the report text.
  void LoadRecord(std::vector<std::uint8_t> bytes);
  // Report files are only ever read here; storing the document writes nothing.
  bool OnSaveDocument(const std::string& path);
  void DeleteContents();
  void BuildReportText();
  std::string GetReportIdentifier() const;
  bool IsLoaded() const { return m_nRecordLength != 0; }
  std::span<const std::uint8_t> Record() const;

  // --- Sequential reader of the packed data-logger layout ----------------
  bool CheckReadable(std::size_t n);
  int ReadShort();
  std::string ReadText();

  // --- Builders, one per family ------------------------------------------
  void BuildZvkReport();
  void BuildQbxWnReport();
  void BuildQbxReport();

  // --- Sample series and front-end search range --------------------------
  void PrepareSamples(std::size_t first, std::string_view unitText);
  void FindFrontEndEnd();
  void SetSearchRange(int percent);
  struct Sample {
    unsigned time;  // tenths of a second
    int pressure;   // psi
  };
  // Element i of the prepared series (0 <= i < m_nSampleCount).
  Sample GetSample(std::size_t i) const;

  // --- Settings ----------------------------------------------------------
  void SetPressureUnit(int unit);
  void SetDateFormat(int format);
  void SetSerialPort(int port);
  // The Settings menu's commands and update rules: a unit or date item that
  // is already chosen does nothing; a port item always writes.
  void OnChoosePressureUnit(int unit);
  void OnChooseDateFormat(int format);
  void OnChooseSerialPort(int port);
  bool IsPressureUnitChecked(int unit) const { return m_nPressureUnit == unit; }
  bool IsDateFormatChecked(int format) const { return m_nDateFormat == format; }
  bool IsSerialPortChecked(int port) const { return m_nSerialPort == port; }

  // The conversion dialog's filter, kept in the settings.
  void SetOpenFilterIndex(int index);

  ValueFormatter Formatter() const { return ValueFormatter(m_nPressureUnit, m_nDateFormat); }

  // Views register here to be redrawn ("update all views").
  void AddUpdateListener(std::function<void()> listener);
  void UpdateAllViews();

  // --- Members, in the order the document has always kept them -----------
  int m_nOpenFilterIndex;
  std::optional<std::vector<std::uint8_t>> m_pRecord;  // nullopt: no record
  std::uint32_t m_nRecordLength = 0;
  std::size_t m_pReadPos = 0;  // offset of the sequential reader
  std::size_t m_pSamples = 0;  // offset of the first sample element
  int m_bSamplesReady = 0;
  int m_bUseReportFolder = 0;
  std::uint32_t m_nSampleCount = 0;
  int m_nPressureUnit;
  int m_nDateFormat;
  int m_nSerialPort;
  std::string m_szCurrentDir;
  std::vector<std::string> m_reportLines;
  int m_nMaxPressure = 0;
  int m_nFrontEndEnd = 0;
  std::vector<std::string> m_selectedFiles;
  std::string m_strConvertFolder;
  std::string m_strLastFolder;
  int m_nSearchRange = 100;
  int m_nLastFrontEndEnd = 0;  // never found yet in this run
  int m_bAnalyzerMode = 0;
  int m_nAnalyzerPointA = 0;
  int m_nAnalyzerPointB = 0;
  std::string m_strPathName;  // the file the record was read from

 private:
  std::span<std::uint8_t> MutableRecord();
  // Reports a record shorter than its family's fixed part, once per build.
  void ReportShortRecord(std::size_t needed);

  Profile& profile_;
  Prompts& prompts_;
  std::vector<std::function<void()>> listeners_;
};

// Profile section and keys of the settings.
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kKeyPressureUnit = "Pressure Unit";
inline constexpr const char* kKeyDateFormat = "Date Format";
inline constexpr const char* kKeySerialPort = "Serial Port";
inline constexpr const char* kKeyOpenFilterIndex = "Open File Filter Index";
inline constexpr const char* kKeyReportFolder = "Report Folder";

// Texts of the reader's messages.
inline constexpr const char* kPastEndText = "Attempted to read pass end-of-data.";
inline constexpr const char* kPastEndCaption = "Unable to read data in memory";

}  // namespace kestrova
