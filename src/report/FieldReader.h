#pragma once

#include <string>
#include <vector>

#include "report/ByteView.h"
#include "report/RecordLayout.h"

namespace kestrova {

// Reads the fields of a fixed layout for the report builders. A field that
// lies past the end of the record reads as 0 (or empty) and marks the line
// being built as missing, so that the builder leaves that line out instead
// of showing a made-up value.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> record) : view_(record) {}

  int S8(std::size_t offset) { return Take(view_.S8(offset)); }
  int U8(std::size_t offset) { return Take(view_.U8(offset)); }
  int S16(std::size_t offset) { return Take(view_.S16(offset)); }
  int U16(std::size_t offset) { return Take(view_.U16(offset)); }
  float F32(std::size_t offset) { return Take(view_.F32(offset)); }

  // Up to maxChars bytes, ended by a NUL. Known only when the NUL or all
  // maxChars bytes lie inside the record; a text that the end of the record
  // cuts short is missing, not shown shortened.
  std::string Text(std::size_t offset, std::size_t maxChars) {
    auto text = view_.Text(offset, maxChars);
    if (!text) return Take(text);
    if (text->size() < maxChars && !view_.Has(offset, text->size() + 1)) {
      missing_ = true;
      return {};
    }
    return *text;
  }
  std::string Text(head::TextField field) { return Text(field.offset, field.size - 1); }

  // Whether a field read since the last call was missing; starts afresh.
  bool TakeMissing() {
    const bool was = missing_;
    missing_ = false;
    return was;
  }

 private:
  template <typename T>
  T Take(const std::optional<T>& value) {
    if (!value) {
      missing_ = true;
      return T{};
    }
    return *value;
  }

  ByteView view_;
  bool missing_ = false;
};

// Appends report lines and hands out the number of the next one: every
// line takes a position, and a numbered line carries its own.
class ReportLineWriter {
 public:
  explicit ReportLineWriter(std::vector<std::string>& lines) : lines_(lines) { lines_.clear(); }
  int Next() const { return static_cast<int>(lines_.size()) + 1; }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // Adds the line unless one of the fields read for it was missing.
  void Add(FieldReader& fields, std::string line) {
    if (!fields.TakeMissing()) Add(std::move(line));
  }
  void Blank() { Add(" "); }

 private:
  std::vector<std::string>& lines_;
};

}  // namespace kestrova
