#include "report/RecordBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrova {

RecordBuilder::RecordBuilder(std::string_view identifier, std::string_view equipmentText) {
  Reserve(record::kJointData);
  Text(0, record::kIdentifierSize + 1, identifier.substr(0, record::kIdentifierSize));
  // Bytes 6 to 10 carry the equipment's own numbers; the readers never look.
  for (std::size_t i = 0; i < 4; ++i) bytes_[record::kIdentifierSize + i] = '0';
  Text(record::kEquipmentText, record::kEquipmentTextSize, equipmentText);
}

void RecordBuilder::Reserve(std::size_t end) {
  if (bytes_.size() < end) bytes_.resize(end, 0);
}

RecordBuilder& RecordBuilder::Resize(std::size_t size) {
  bytes_.resize(size, 0);
  return *this;
}

RecordBuilder& RecordBuilder::U8(std::size_t offset, int value) {
  Reserve(offset + 1);
  bytes_[offset] = static_cast<std::uint8_t>(value);
  return *this;
}

RecordBuilder& RecordBuilder::S16(std::size_t offset, int value) {
  Reserve(offset + 2);
  const auto bits = static_cast<std::uint16_t>(value);
  bytes_[offset] = static_cast<std::uint8_t>(bits & 0xFF);
  bytes_[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
  return *this;
}

RecordBuilder& RecordBuilder::F32(std::size_t offset, float value) {
  Reserve(offset + 4);
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return *this;
}

RecordBuilder& RecordBuilder::Text(std::size_t offset, std::size_t size, std::string_view text) {
  Reserve(offset + size);
  const std::size_t length = std::min(text.size(), size - 1);
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), size, std::uint8_t{0});
  std::copy_n(text.begin(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

RecordBuilder& RecordBuilder::Head(const RecordHead& head) {
  U8(head::kMonth, head.month).U8(head::kMonth + 1, head.day).U8(head::kMonth + 2, head.year);
  U8(head::kMonth + 3, head.hour).U8(head::kMonth + 4, head.minute).U8(head::kMonth + 5, head.second);
  S16(head::kJointNumber, head.jointNumber);
  Text(head::kJobNumber, head.jobNumber).Text(head::kEmployee, head.employee);
  Text(head::kMachineId, head.machineId).Text(head::kMachineModel, head.machineModel);
  F32(head::kPistonArea, head.pistonArea);
  Text(head::kFusionSpec, head.fusionSpec).Text(head::kPipeSize, head.pipeSize);
  Text(head::kPipeSizeUnit, head.pipeSizeUnit).Text(head::kNotRead, head.notRead);
  Text(head::kWallDesignation, head.wallDesignation).Text(head::kWallValue, head.wallValue);
  return *this;
}

RecordBuilder& RecordBuilder::AppendU8(int value) {
  return U8(bytes_.size(), value);
}
RecordBuilder& RecordBuilder::AppendS16(int value) {
  return S16(bytes_.size(), value);
}

RecordBuilder& RecordBuilder::AppendPackedText(std::string_view text) {
  constexpr std::size_t kMaxChars = 21;
  const auto field = text.substr(0, kMaxChars);
  bytes_.insert(bytes_.end(), field.begin(), field.end());
  if (field.size() < kMaxChars) bytes_.push_back(0);
  return *this;
}

RecordBuilder& RecordBuilder::AppendSamples(const std::vector<SamplePoint>& samples) {
  for (const SamplePoint& point : samples) {
    AppendS16(point.time);
    AppendS16(point.pressure);
  }
  return *this;
}

std::vector<std::uint8_t> RecordBuilder::Controller(const ControllerFields& f) {
  const ZvkLayout& layout = ZvkLayoutFor(f.identifier);
  RecordBuilder b(f.identifier, f.equipmentText);
  b.Head(f.head);
  b.U8(layout.status, f.status);
  const std::size_t T = layout.targetBlock;
  b.S16(T + target::kHeaterTemperature, f.target.heaterTemperature)
      .S16(T + target::kHeatPressure, f.target.heatPressure);
  b.S16(T + target::kHeatTime, f.target.heatTime).S16(T + target::kSoakPressure, f.target.soakPressure);
  b.S16(T + target::kSoakTime, f.target.soakTime).S16(T + target::kFusePressure, f.target.fusePressure);
  b.S16(T + target::kFuseTime, f.target.fuseTime).S16(T + target::kCoolPressure, f.target.coolPressure);
  b.S16(T + target::kCoolTime, f.target.coolTime).U8(T + target::kOpenClose, f.target.openClose);
  const std::size_t A = layout.actualBlock;
  b.S16(A + actual::kHeaterTemperature, f.actual.heaterTemperature).S16(A + actual::kDrag, f.actual.drag);
  b.S16(A + actual::kHeatPressure, f.actual.heatPressure).S16(A + actual::kHeatTime, f.actual.heatTime);
  b.S16(A + actual::kSoakPressure, f.actual.soakPressure).S16(A + actual::kSoakTime, f.actual.soakTime);
  b.S16(A + actual::kFusePressure, f.actual.fusePressure).S16(A + actual::kFuseTime, f.actual.fuseTime);
  b.S16(A + actual::kCoolPressure, f.actual.coolPressure).S16(A + actual::kCoolTime, f.actual.coolTime);
  b.U8(A + actual::kOpenClose, f.actual.openClose);
  b.S16(layout.externalProbe, f.externalProbe);
  b.Text(layout.passport, kPassportChars + 1, f.passport);
  b.Resize(layout.fixedEnd);  // the passport takes 20 bytes without a terminator of its own
  if (layout.uz) {
    for (const auto& [offset, item] : {std::pair{layout.controlBox, &f.controlBox},
                                       std::pair{layout.carriage, &f.carriage}, std::pair{layout.hpu, &f.hpu}}) {
      b.Text(offset + equipment::kSerial, equipment::kSerialTerminator - equipment::kSerial + 1, item->serial);
      b.U16(offset + equipment::kCalMonth, item->calMonth).U16(offset + equipment::kCalDay, item->calDay);
      b.U16(offset + equipment::kCalYear, item->calYear);
    }
    b.S16(layout.trimmingTime, f.trimmingTime).S16(layout.totalTrimmed, f.totalTrimmed);
    b.S16(layout.totalWeldTime, f.totalWeldTime);
  }
  if (f.location) {
    const std::size_t at = layout.extension;
    const std::size_t stride = layout.extensionStride;
    b.Text(at, stride, f.location->location).Text(at + stride, stride, f.location->project);
    b.Text(at + 2 * stride, stride, f.location->details);
    b.Resize(layout.extensionMinLength);
  }
  return b.Take();
}

std::vector<std::uint8_t> RecordBuilder::FixedLogger(const FixedLoggerFields& f) {
  RecordBuilder b(f.identifier, f.equipmentText);
  b.Head(f.head);
  const std::size_t B = fixedlogger::PressureBlockOffset(f.identifier);
  if (f.identifier == kIdQbxYf) {
    b.U8(fixedlogger::kFittingCode, f.fittingCode);
    b.Text(fixedlogger::kFittingAngle, fixedlogger::kFittingAngleSize, f.fittingAngle);
  }
  namespace blk = fixedlogger::block;
  for (std::size_t i = 0; i < 4; ++i) {
    b.S16(B + blk::kInterfacialHeat + 2 * i, f.interfacial[i]);
    b.S16(B + blk::kGaugeHeat + 2 * i, f.gauge[i]);
  }
  b.S16(B + blk::kDrag, f.drag).S16(B + blk::kHeaterTemperature, f.heaterTemperature);
  b.Resize(B + fixedlogger::kPressureBlockSize);
  b.AppendSamples(f.samples);
  return b.Take();
}

std::vector<std::uint8_t> RecordBuilder::PackedLogger(const PackedLoggerFields& f) {
  RecordBuilder b(kIdQbxWn, f.equipmentText);
  b.AppendU8(f.firstDateByte).AppendU8(f.secondDateByte).AppendU8(f.year);
  b.AppendU8(f.hour).AppendU8(f.minute).AppendU8(f.second);
  b.AppendS16(f.jointNumber);
  for (const std::string* text : {&f.jobNumber, &f.employee, &f.machineId, &f.machineModel, &f.pipeMaterial,
                                  &f.pipeSize, &f.pipeSizeUnit, &f.wallValue}) {
    b.AppendPackedText(*text);
  }
  b.AppendS16(f.drag).AppendS16(f.loggerProbe).AppendS16(f.externalProbe);
  b.AppendU8(f.unused19).AppendU8(f.temperatureLetter);
  b.AppendPackedText(f.pressureUnit);
  b.AppendU8(f.unused22).AppendU8(f.dateOrder);
  b.AppendPackedText(f.pistonArea).AppendPackedText(f.pistonAreaUnit).AppendPackedText(f.wallDesignation);
  for (const std::string& text : f.pressures) b.AppendPackedText(text);
  b.AppendSamples(f.samples);
  return b.Take();
}

std::vector<SamplePoint> WeldCurve(const WeldCurveShape& shape) {
  std::vector<SamplePoint> curve;
  std::uint32_t state = shape.seed * 2654435761u + 1;
  const auto noise = [&state](int amplitude) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
  };
  int second = 0;
  const auto add = [&](int pressure) {
    curve.push_back({static_cast<std::uint16_t>(second * 10), static_cast<std::int16_t>(pressure)});
    ++second;
  };
  const auto ramp = [](int from, int to, int step, int steps) { return from + (to - from) * step / steps; };

  // Bead-up: the ends are pressed against the heater until a bead forms.
  for (int s = 0; s < 4; ++s) add(ramp(shape.drag, shape.beadUpPressure, s + 1, 4));
  for (int s = 4; s < shape.beadUpSeconds; ++s) add(shape.beadUpPressure + noise(4));
  // Heat soak: the pressure drops to drag while the heat soaks in.
  for (int s = 0; s < shape.soakSeconds; ++s) add(shape.drag + noise(2));
  // Open/close: the carriage opens, the heater comes out, the gauge falls.
  for (int s = 0; s < shape.openCloseSeconds; ++s) add(s == 0 ? 0 : shape.openCloseDip);
  // Fuse: the pressure ramps up to the fusion pressure...
  for (int s = 0; s < shape.fuseRampSeconds; ++s) add(ramp(0, shape.fusePressure, s + 1, shape.fuseRampSeconds));
  // ...and is held while the joint cools, sagging slightly.
  for (int s = 0; s < shape.coolSeconds; ++s) add(shape.fusePressure - 6 * s / shape.coolSeconds + noise(3));
  return curve;
}

}  // namespace kestrova
