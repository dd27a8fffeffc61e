// Report text of the machine-controller records "Zvk KE" and "Zvk UZ": the
// identification of job, machine and pipe, then the weld cycle as a table of
// target beside actual values.
#include "platform/Printf.h"
#include "report/CKestrovaDoc.h"
#include "report/FieldReader.h"
#include "report/JointStatus.h"
#include "report/RecordLayout.h"

namespace kestrova {

void CKestrovaDoc::BuildZvkReport() {
  ReportLineWriter lines(m_reportLines);
  const ZvkLayout& layout = ZvkLayoutFor(GetReportIdentifier());
  const ValueFormatter format = Formatter();

  auto record = MutableRecord();
  head::Terminate(record);
  if (layout.uz) {
    for (const std::size_t equipment : {layout.carriage, layout.controlBox, layout.hpu}) {
      if (equipment + equipment::kSerialTerminator < record.size()) {
        record[equipment + equipment::kSerialTerminator] = 0;
      }
    }
  }
  if (record.size() < layout.fixedEnd) ReportShortRecord(layout.fixedEnd);

  FieldReader f(record);
  const std::size_t T = layout.targetBlock;
  const std::size_t A = layout.actualBlock;

  if (record.size() >= layout.extensionMinLength) {
    const std::size_t at = layout.extension;
    const std::size_t stride = layout.extensionStride;
    lines.Add(Printf("%2d. Location /   : %s", lines.Next(), f.Text(at, kExtensionChars).c_str()));
    lines.Add(Printf("       Project   : %s", f.Text(at + stride, kExtensionChars).c_str()));
    lines.Add(Printf("         Details : %s", f.Text(at + 2 * stride, kExtensionChars).c_str()));
    lines.Blank();
  }

  lines.Add(f, format.FormatJointDate(lines.Next(), f.S8(head::kMonth), f.S8(head::kMonth + 1), f.S8(head::kMonth + 2),
                                      f.S8(head::kMonth + 3), f.S8(head::kMonth + 4), f.S8(head::kMonth + 5)));
  lines.Add(f, Printf("%2d. Joint Number : %d", lines.Next(), f.S16(head::kJointNumber)));
  lines.Add(f, Printf("%2d. Job Number   : %s", lines.Next(), f.Text(head::kJobNumber).c_str()));
  lines.Add(f, Printf("%2d. Employee Payroll No. : %s", lines.Next(), f.Text(head::kEmployee).c_str()));
  lines.Add(f, Printf("%2d. Passport/EUSR: %s", lines.Next(), f.Text(layout.passport, kPassportChars).c_str()));
  lines.Add(f, Printf("%2d. Machine ID   : %s", lines.Next(), f.Text(head::kMachineId).c_str()));
  // The equipment writes the sign ² as 0xFD. The first one is shown as ²;
  // it is replaced in the text, not in the record, so that every rebuild
  // shows the same model.
  lines.Add(f, Printf("%2d. Machine Model: %s", lines.Next(),
                      ValueFormatter::ReplaceChar(f.Text(head::kMachineModel), '\xFD', '\xB2').c_str()));
  {
    const auto area = format.FormatPistonArea(f.F32(head::kPistonArea));
    lines.Add(f, Printf("%2d. Piston Area  : %0.2f %s", lines.Next(), area.number, area.unit.c_str()));
  }
  const std::string fusionSpec = f.Text(head::kFusionSpec);
  const bool fusionSpecMissing = f.TakeMissing();
  if (layout.uz && !fusionSpecMissing) {
    lines.Add(Printf("%2d. Fusion Spec  : %s", lines.Next(), fusionSpec.c_str()));
  }
  const std::string wallDesignation = f.Text(head::kWallDesignation);
  const std::string wallValue = f.Text(head::kWallValue);
  lines.Add(f, Printf("%2d. Pipe Size    : %s", lines.Next(),
                      ValueFormatter::FormatPipeSize(f.Text(head::kPipeSize), f.Text(head::kPipeSizeUnit),
                                                     wallDesignation, wallValue)
                          .c_str()));
  if (!layout.uz && !fusionSpecMissing) {
    std::string line = Printf("%2d. Fusion Spec  : %s", lines.Next(), fusionSpec.c_str());
    if (wallDesignation.starts_with('D')) line += " DR " + wallValue;
    lines.Add(f, std::move(line));
  }
  lines.Blank();

  const int status = f.U8(layout.status);
  if (!f.TakeMissing()) {
    lines.Add(Printf("%2d. Joint Status : %s", lines.Next(), JointStatusText(status).c_str()));
    if (status & 0x80) {
      lines.Add("    *Simulation*");
    } else {
      lines.Blank();
    }
  } else {
    lines.Blank();  // the table below keeps its place on the page
  }
  lines.Add("                   Target   Actual");

  if (layout.uz) {
    lines.Add(f, Printf("%2d. Trimming Time:          %s", lines.Next(),
                        ValueFormatter::FormatDuration(f.S16(layout.trimmingTime)).c_str()));
    lines.Add(f, Printf("%2d. Total Trimmed:          %5.1f mm", lines.Next(), f.S16(layout.totalTrimmed) * 0.0254));
  }

  lines.Add(f, Printf("%2d. Heater Temp. :    %s     %s", lines.Next(),
                      format.FormatTemperatureValue(f.S16(T + target::kHeaterTemperature)).c_str(),
                      format.FormatTemperature(f.S16(A + actual::kHeaterTemperature)).c_str()));
  const int targetHeat = f.S16(T + target::kHeatTime);
  if (!f.TakeMissing()) {
    if (targetHeat >= 0) {
      lines.Add(f,
                Printf("%2d. Heat Time    :  %s  %s", lines.Next(), ValueFormatter::FormatDuration(targetHeat).c_str(),
                       ValueFormatter::FormatDuration(f.S16(A + actual::kHeatTime)).c_str()));
    } else {
      lines.Add(f, Printf("%2d. Heat Displ.  :   %s    %s", lines.Next(),
                          ValueFormatter::FormatTenths(targetHeat, false).c_str(),
                          ValueFormatter::FormatTenths(f.S16(A + actual::kHeatTime), true).c_str()));
    }
  }
  lines.Add(f, Printf("%2d. Heat Pressure:  %s   %s", lines.Next(),
                      format.FormatPressureValue(f.S16(T + target::kHeatPressure)).c_str(),
                      format.FormatPressure(f.S16(A + actual::kHeatPressure)).c_str()));
  lines.Add(f, Printf("%2d. Soak Time    :  %s  %s", lines.Next(),
                      ValueFormatter::FormatDuration(f.S16(T + target::kSoakTime)).c_str(),
                      ValueFormatter::FormatDuration(f.S16(A + actual::kSoakTime)).c_str()));
  lines.Add(f, Printf("%2d. Soak Pressure:  %s   %s", lines.Next(),
                      format.FormatPressureValue(f.S16(T + target::kSoakPressure)).c_str(),
                      format.FormatPressure(f.S16(A + actual::kSoakPressure)).c_str()));
  lines.Add(f, Printf("%2d. Open/Close   :  %s  %s", lines.Next(),
                      ValueFormatter::FormatDuration(f.S8(T + target::kOpenClose)).c_str(),
                      ValueFormatter::FormatDuration(f.S8(A + actual::kOpenClose)).c_str()));
  const int fuseTime = f.S16(T + target::kFuseTime);
  if (!f.TakeMissing() && fuseTime > 0) {
    lines.Add(f, Printf("%2d. Fuse Time    :  %s  %s", lines.Next(), ValueFormatter::FormatDuration(fuseTime).c_str(),
                        ValueFormatter::FormatDuration(f.S16(A + actual::kFuseTime)).c_str()));
    lines.Add(f, Printf("%2d. Fuse Pressure:  %s   %s", lines.Next(),
                        format.FormatPressureValue(f.S16(T + target::kFusePressure)).c_str(),
                        format.FormatPressure(f.S16(A + actual::kFusePressure)).c_str()));
  }
  const int coolTime = f.S16(T + target::kCoolTime);
  if (!f.TakeMissing() && coolTime > 0) {
    lines.Add(f, Printf("%2d. Cool Time    :  %s  %s", lines.Next(), ValueFormatter::FormatDuration(coolTime).c_str(),
                        ValueFormatter::FormatDuration(f.S16(A + actual::kCoolTime)).c_str()));
    lines.Add(f, Printf("%2d. Cool Pressure:  %s   %s", lines.Next(),
                        format.FormatPressureValue(f.S16(T + target::kCoolPressure)).c_str(),
                        format.FormatPressure(f.S16(A + actual::kCoolPressure)).c_str()));
  }
  lines.Add(f, Printf("%2d. Drag Pressure:          %s", lines.Next(),
                      format.FormatPressure(f.S16(A + actual::kDrag)).c_str()));
  const int probe = f.S16(layout.externalProbe);
  lines.Add(f, Printf("%2d. Ext. Probe   :            %s", lines.Next(),
                      probe <= 100 ? "---" : format.FormatTemperature(probe).c_str()));

  if (!layout.uz) return;
  lines.Add(f, Printf("%2d. Total Weld Time:        %s", lines.Next(),
                      ValueFormatter::FormatDuration(f.S16(layout.totalWeldTime)).c_str()));
  lines.Blank();
  struct Equipment {
    const char* name;
    std::size_t offset;
  };
  for (const Equipment& item : {Equipment{"Carriage", layout.carriage}, Equipment{"Control Box", layout.controlBox},
                                Equipment{"HPU", layout.hpu}}) {
    const std::size_t at = item.offset;
    const std::string serial = f.Text(at + equipment::kSerial, equipment::kSerialTerminator - equipment::kSerial);
    const std::string date = format.FormatCalibrationDate(
        f.U16(at + equipment::kCalMonth), f.U16(at + equipment::kCalDay), f.U16(at + equipment::kCalYear));
    if (f.TakeMissing()) continue;  // the three lines of one record stand or fall together
    lines.Add(Printf("%2d. %s", lines.Next(), item.name));
    lines.Add("      Serial No. : " + serial);
    lines.Add("      Cal Date   : " + date);
  }
}

}  // namespace kestrova
