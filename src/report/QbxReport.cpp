// Report text of the fixed data-logger records: "QBX YF" (with a fitting),
// "QBX KE" (with the drag pressure) and every identifier that no other
// builder takes.
#include "platform/Printf.h"
#include "report/CKestrovaDoc.h"
#include "report/FieldReader.h"
#include "report/RecordLayout.h"

namespace kestrova {

void CKestrovaDoc::BuildQbxReport() {
  ReportLineWriter lines(m_reportLines);
  const std::string id = GetReportIdentifier();
  const bool fitting = id == kIdQbxYf;
  const std::size_t B = fixedlogger::PressureBlockOffset(id);
  PrepareSamples(B + fixedlogger::kPressureBlockSize, {});

  auto record = MutableRecord();
  head::Terminate(record);
  if (record.size() < B + fixedlogger::kPressureBlockSize) ReportShortRecord(B + fixedlogger::kPressureBlockSize);
  const ValueFormatter format = Formatter();
  FieldReader f(record);

  lines.Add(f, format.FormatJointDate(lines.Next(), f.S8(head::kMonth), f.S8(head::kMonth + 1), f.S8(head::kMonth + 2),
                                      f.S8(head::kMonth + 3), f.S8(head::kMonth + 4), f.S8(head::kMonth + 5)));
  lines.Add(f, Printf("%2d. Joint Number : %d", lines.Next(), f.S16(head::kJointNumber)));
  lines.Add(f, Printf("%2d. Job Number   : %s", lines.Next(), f.Text(head::kJobNumber).c_str()));
  lines.Add(f, Printf("%2d. Employee No. : %s", lines.Next(), f.Text(head::kEmployee).c_str()));
  lines.Add(f, Printf("%2d. Machine ID   : %s", lines.Next(), f.Text(head::kMachineId).c_str()));
  lines.Add(f, Printf("%2d. Machine Model: %s", lines.Next(), f.Text(head::kMachineModel).c_str()));
  {
    const auto area = format.FormatPistonArea(f.F32(head::kPistonArea));
    lines.Add(f, Printf("%2d. Piston Area  : %0.2f %s", lines.Next(), area.number, area.unit.c_str()));
  }
  // The data logger keeps the pipe material where the controllers keep the
  // fusion standard ("Fusion Spec").
  lines.Add(f, Printf("%2d. Pipe Material: %s", lines.Next(), f.Text(head::kFusionSpec).c_str()));
  lines.Add(f, Printf("%2d. Pipe Size    : %s", lines.Next(),
                      ValueFormatter::FormatPipeSize(f.Text(head::kPipeSize), f.Text(head::kPipeSizeUnit),
                                                     f.Text(head::kWallDesignation), f.Text(head::kWallValue))
                          .c_str()));
  if (fitting) {
    const std::string name = ValueFormatter::GetFittingName(f.U8(fixedlogger::kFittingCode));
    // The angle text is read up to its first NUL. It has no terminator of
    // its own; it is read no further than its six bytes, never on into the
    // pressure block.
    const std::string angle = f.Text(fixedlogger::kFittingAngle, fixedlogger::kFittingAngleSize);
    lines.Add(f, Printf("%2d. Fitting Type : %s (%s\xB0)", lines.Next(), name.c_str(), angle.c_str()));
  }
  lines.Blank();
  lines.Add("Interfacial Pressures:");
  namespace blk = fixedlogger::block;
  lines.Add(f, Printf("%2d. Heat         : %s", lines.Next(),
                      format.FormatPressure(f.S16(B + blk::kInterfacialHeat)).c_str()));
  lines.Add(f, Printf("%2d. Soak         : %s", lines.Next(),
                      format.FormatPressure(f.S16(B + blk::kInterfacialSoak)).c_str()));
  lines.Add(f, Printf("%2d. Fuse         : %s", lines.Next(),
                      format.FormatPressure(f.S16(B + blk::kInterfacialFuse)).c_str()));
  lines.Add(f, Printf("%2d. Cool         : %s", lines.Next(),
                      format.FormatPressure(f.S16(B + blk::kInterfacialCool)).c_str()));
  lines.Add("^");
  lines.Add("Recommended Gauge Pressures:");
  lines.Add(f,
            Printf("%2d. Heat         : %s", lines.Next(), format.FormatPressure(f.S16(B + blk::kGaugeHeat)).c_str()));
  lines.Add(f,
            Printf("%2d. Soak         : %s", lines.Next(), format.FormatPressure(f.S16(B + blk::kGaugeSoak)).c_str()));
  lines.Add(f,
            Printf("%2d. Fuse         : %s", lines.Next(), format.FormatPressure(f.S16(B + blk::kGaugeFuse)).c_str()));
  lines.Add(f,
            Printf("%2d. Cool         : %s", lines.Next(), format.FormatPressure(f.S16(B + blk::kGaugeCool)).c_str()));
  lines.Blank();
  lines.Add("Recorded data:");
  if (id == kIdQbxKe) {
    lines.Add(f, Printf("%2d. Drag Pressure: %s", lines.Next(), format.FormatPressure(f.S16(B + blk::kDrag)).c_str()));
  }
  lines.Add(f, Printf("%2d. Heater Temperature: %s", lines.Next(),
                      format.FormatTemperature(f.S16(B + blk::kHeaterTemperature)).c_str()));
}

}  // namespace kestrova
