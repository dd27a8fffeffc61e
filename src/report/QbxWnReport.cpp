// Report text of the packed data-logger record "QBX WN": text fields of
// varying length read one after the other, pressures as number texts in the
// recording's own unit.
#include "platform/Printf.h"
#include "report/CKestrovaDoc.h"
#include "report/FieldReader.h"
#include "report/RecordLayout.h"

namespace kestrova {
namespace {

// The equipment writes the sign ² as 0xFD.
std::string WithSquareSign(std::string text) {
  return ValueFormatter::ReplaceChar(std::move(text), '\xFD', '\xB2');
}

}  // namespace

void CKestrovaDoc::BuildQbxWnReport() {
  ReportLineWriter lines(m_reportLines);
  const ValueFormatter format = Formatter();
  m_pReadPos = record::kJointData;

  // The single bytes (the date and four more) are taken directly at the
  // read position. Where the record ends before them they read as 0, the
  // end-of-data message says so once, and the position moves on all the
  // same, so that no later field is read from the wrong place.
  const auto readBytes = [this](std::size_t count) {
    std::vector<int> bytes(count, 0);
    const auto record = Record();
    CheckReadable(count);  // says so when the record ends first
    for (std::size_t i = 0; i < count && m_pReadPos + i < record.size(); ++i) {
      bytes[i] = static_cast<std::int8_t>(record[m_pReadPos + i]);
    }
    m_pReadPos += count;
    return bytes;
  };

  const std::vector<int> date = readBytes(6);                     // nos. 1 to 6
  const int jointNumber = ReadShort();                            // no. 7
  const std::string jobNumber = ReadText();                       // no. 8
  const std::string employee = ReadText();                        // no. 9
  const std::string machineId = ReadText();                       // no. 10
  const std::string model = ReadText();                           // no. 11
  const std::string material = ReadText();                        // no. 12
  const std::string size = ReadText();                            // no. 13
  const std::string sizeUnit = ReadText();                        // no. 14
  const std::string wallValue = ReadText();                       // no. 15
  const int drag = ReadShort();                                   // no. 16
  const int loggerProbe = ReadShort();                            // no. 17
  const int externalProbe = ReadShort();                          // no. 18
  readBytes(1);                                                   // no. 19, not used
  const int temperatureLetter = readBytes(1)[0];                  // no. 20
  const std::string pressureUnit = WithSquareSign(ReadText());    // no. 21
  readBytes(1);                                                   // no. 22, not used
  const int dateOrder = readBytes(1)[0];                          // no. 23
  const std::string pistonArea = ReadText();                      // no. 24
  const std::string pistonAreaUnit = WithSquareSign(ReadText());  // no. 25
  const std::string wallDesignation = ReadText();                 // no. 26
  std::string pressures[12];                                      // nos. 27 to 38
  for (std::string& text : pressures) text = ReadText();
  const std::size_t samplesStart = m_pReadPos;

  const bool cambrel = model == "Cambrel";
  int month = date[0];
  int day = date[1];
  if (dateOrder == 'D') std::swap(month, day);
  lines.Add(format.FormatJointDate(lines.Next(), month, day, date[2], date[3], date[4], date[5]));
  lines.Add(Printf("%2d. Joint Number : %d", lines.Next(), jointNumber));
  lines.Add(Printf("%2d. Job Number   : %s", lines.Next(), jobNumber.c_str()));
  lines.Add(Printf("%2d. Employee Num.: %s", lines.Next(), employee.c_str()));
  lines.Add(Printf("%2d. Machine I.D. : %s", lines.Next(), machineId.c_str()));
  lines.Add(Printf("%2d. Machine Model: %s", lines.Next(), model.c_str()));
  if (!cambrel)
    lines.Add(Printf("%2d. Piston Area  : %s %s", lines.Next(), pistonArea.c_str(), pistonAreaUnit.c_str()));
  lines.Add(Printf("%2d. Pipe Material: %s", lines.Next(), material.c_str()));
  if (cambrel) {
    // A fitting: nos. 13 to 15 hold its first size, its type and its second size.
    lines.Add(Printf("%2d. Fitting Type : %s", lines.Next(), sizeUnit.c_str()));
    lines.Add(Printf("%2d. Pipe Size    : %sx%s", lines.Next(), size.c_str(), wallValue.c_str()));
  } else if (wallDesignation.find("SDR") != std::string::npos) {
    lines.Add(Printf("%2d. Pipe Size    : %s%s  %s %s", lines.Next(), size.c_str(), sizeUnit.c_str(),
                     wallDesignation.c_str(), wallValue.c_str()));
  } else {
    lines.Add(Printf("%2d. Pipe Size    : %s%s  %s %s", lines.Next(), size.c_str(), sizeUnit.c_str(), wallValue.c_str(),
                     wallDesignation.c_str()));
  }

  const auto pressure = [&](const std::string& text) {
    return text.starts_with('*') ? std::string("-----") : format.FormatTextPressure(text, pressureUnit);
  };
  // Fields 28, 30, 34 and 36 are read past but not shown.
  const std::string& interfacialHeat = pressures[0];
  const std::string& interfacialSoak = pressures[2];
  const std::string& interfacialFuse = pressures[4];
  const std::string& interfacialCool = pressures[5];
  const std::string& gaugeHeat = pressures[6];
  const std::string& gaugeSoak = pressures[8];
  const std::string& gaugeFuse = pressures[10];
  const std::string& gaugeCool = pressures[11];
  lines.Blank();
  lines.Add("Interfacial Pressures:");
  lines.Add(Printf("%2d. Heat         : %s", lines.Next(), pressure(interfacialHeat).c_str()));
  lines.Add(Printf("%2d. Soak         : %s", lines.Next(), pressure(interfacialSoak).c_str()));
  lines.Add(Printf("%2d. Fuse         : %s", lines.Next(), pressure(interfacialFuse).c_str()));
  lines.Add(Printf("%2d. Cool         : %s", lines.Next(), pressure(interfacialCool).c_str()));
  lines.Add("^");
  lines.Add("Recommended Gauge Pressures:");
  lines.Add(Printf("%2d. Heat         : %s", lines.Next(), pressure(gaugeHeat).c_str()));
  lines.Add(Printf("%2d. Soak         : %s", lines.Next(), pressure(gaugeSoak).c_str()));
  lines.Add(Printf("%2d. Fuse         : %s", lines.Next(), pressure(gaugeFuse).c_str()));
  lines.Add(Printf("%2d. Cool         : %s", lines.Next(), pressure(gaugeCool).c_str()));
  lines.Blank();
  lines.Add("Recorded data:");
  lines.Add(Printf("%2d. Drag Pressure: %s", lines.Next(),
                   cambrel ? "-----" : format.FormatTextPressure(Printf("%d", drag), pressureUnit).c_str()));
  lines.Add(Printf("%2d. Quillet Probe: %s", lines.Next(),
                   format.FormatProbeTemperature(loggerProbe, temperatureLetter).c_str()));
  lines.Add(Printf("%2d. External Probe: %s", lines.Next(),
                   format.FormatProbeTemperature(externalProbe, temperatureLetter).c_str()));

  PrepareSamples(samplesStart, pressureUnit);
}

}  // namespace kestrova
