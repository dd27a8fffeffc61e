#include "report/CKestrovaDoc.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/FileRead.h"
#include "report/RecordLayout.h"

namespace kestrova {
namespace {

// Reads a whole file; answers 0 or a negative status of FileRead.h.
int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  // The record length is a 32-bit count.
  return ReadFileWhole(path, std::numeric_limits<std::uint32_t>::max(), out);
}

}  // namespace

CKestrovaDoc::CKestrovaDoc(Profile& profile, Prompts& prompts) : profile_(profile), prompts_(prompts) {
  m_nSerialPort = profile_.GetProfileInt(kSettingsSection, kKeySerialPort, 0);
  m_nDateFormat = profile_.GetProfileInt(kSettingsSection, kKeyDateFormat, 0);
  m_nOpenFilterIndex = profile_.GetProfileInt(kSettingsSection, kKeyOpenFilterIndex, 1);
  m_nPressureUnit = profile_.GetProfileInt(kSettingsSection, kKeyPressureUnit, kUnitPsi);
}

bool CKestrovaDoc::OnOpenDocument(const std::string& path) {
  DeleteContents();
  std::vector<std::uint8_t> bytes;
  int status = 0;
  try {
    status = ReadWholeFile(path, bytes);
  } catch (const std::bad_alloc&) {
    status = -ENOMEM;
  }
  if (status != 0) {
    // Message texts are Windows-1252 like every text of the core; the path
    // is UTF-8, as Linux file names are.
    prompts_.Message(
        Printf("Cannot open the report file %s.\n%s", Utf8ToCp1252(path).c_str(), ReadFailureReason(status).c_str()),
        {}, PromptIcon::Stop);
    return false;
  }
  m_strPathName = path;
  LoadRecord(std::move(bytes));
  return true;
}

void CKestrovaDoc::LoadRecord(std::vector<std::uint8_t> bytes) {
  m_nRecordLength = static_cast<std::uint32_t>(bytes.size());
  m_pRecord = std::move(bytes);
  m_pReadPos = 0;
  m_nSampleCount = 0;
  m_bSamplesReady = 0;
  BuildReportText();
}

bool CKestrovaDoc::OnSaveDocument(const std::string& /*path*/) {
  return true;
}

void CKestrovaDoc::DeleteContents() {
  m_pRecord.reset();
  m_nRecordLength = 0;
}

std::span<const std::uint8_t> CKestrovaDoc::Record() const {
  if (!m_pRecord) return {};
  return std::span<const std::uint8_t>(*m_pRecord).first(std::min<std::size_t>(m_nRecordLength, m_pRecord->size()));
}

std::span<std::uint8_t> CKestrovaDoc::MutableRecord() {
  if (!m_pRecord) return {};
  return std::span<std::uint8_t>(*m_pRecord).first(std::min<std::size_t>(m_nRecordLength, m_pRecord->size()));
}

std::string CKestrovaDoc::GetReportIdentifier() const {
  const auto record = Record();
  std::string id;
  for (std::size_t i = 0; i < record::kIdentifierSize && i < record.size() && record[i] != 0; ++i) {
    id += static_cast<char>(record[i]);
  }
  return id;
}

void CKestrovaDoc::BuildReportText() {
  if (!m_pRecord) return;
  const std::string id = GetReportIdentifier();
  if (id == kIdZvkKe || id == kIdZvkUz) {
    BuildZvkReport();
  } else if (id == kIdQbxWn) {
    BuildQbxWnReport();
  } else {
    BuildQbxReport();
  }
}

void CKestrovaDoc::ReportShortRecord(std::size_t needed) {
  prompts_.Message(Printf("The report record has %u bytes; its layout needs %zu. "
                          "The values past its end are not shown.",
                          m_nRecordLength, needed),
                   kPastEndCaption, PromptIcon::Stop);
}

bool CKestrovaDoc::CheckReadable(std::size_t n) {
  const std::size_t length = Record().size();
  if (m_pReadPos <= length && n <= length - m_pReadPos) return true;
  prompts_.Message(kPastEndText, kPastEndCaption);
  return false;
}

int CKestrovaDoc::ReadShort() {
  if (!CheckReadable(2)) return -1;
  const auto record = Record();
  const auto value = static_cast<std::int16_t>(record[m_pReadPos] | (record[m_pReadPos + 1] << 8));
  m_pReadPos += 2;
  return value;
}

std::string CKestrovaDoc::ReadText() {
  // A field ends at its NUL (consumed) or after 21 characters, whichever
  // comes first; the next field then starts right after.
  constexpr std::size_t kMaxChars = 21;
  std::string text;
  while (CheckReadable(1)) {
    const auto byte = Record()[m_pReadPos++];
    if (byte == 0) break;
    text += static_cast<char>(byte);
    if (text.size() == kMaxChars) break;
  }
  return text;
}

// --- Settings ---------------------------------------------------------------

void CKestrovaDoc::SetPressureUnit(int unit) {
  m_nPressureUnit = unit;
  profile_.WriteProfileInt(kSettingsSection, kKeyPressureUnit, unit);
  BuildReportText();
  UpdateAllViews();
}

void CKestrovaDoc::SetDateFormat(int format) {
  m_nDateFormat = format;
  profile_.WriteProfileInt(kSettingsSection, kKeyDateFormat, format);
  BuildReportText();
  UpdateAllViews();
}

void CKestrovaDoc::SetSerialPort(int port) {
  m_nSerialPort = port;
  profile_.WriteProfileInt(kSettingsSection, kKeySerialPort, port);
}

void CKestrovaDoc::SetOpenFilterIndex(int index) {
  m_nOpenFilterIndex = index;
  profile_.WriteProfileInt(kSettingsSection, kKeyOpenFilterIndex, index);
}

void CKestrovaDoc::OnChoosePressureUnit(int unit) {
  if (m_nPressureUnit != unit) SetPressureUnit(unit);
}

void CKestrovaDoc::OnChooseDateFormat(int format) {
  if (m_nDateFormat != format) SetDateFormat(format);
}

void CKestrovaDoc::OnChooseSerialPort(int port) {
  SetSerialPort(port);
}

void CKestrovaDoc::AddUpdateListener(std::function<void()> listener) {
  listeners_.push_back(std::move(listener));
}

void CKestrovaDoc::UpdateAllViews() {
  for (const auto& listener : listeners_) listener();
}

}  // namespace kestrova
