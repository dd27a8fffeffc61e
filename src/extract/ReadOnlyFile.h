#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// A file opened for reading, closed with the object. Reads name their
// offset and never go past the end of the file. The open never blocks (see
// OpenForReading); a pipe with a writer, such as a shell's <(...), cannot be
// read at offsets and is read whole into memory when opened.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

  // 0, a negative errno or a status of report/FileRead.h (a device, a
  // socket, a FIFO nobody writes into); a folder is refused with -EISDIR.
  // ReadFailureReason puts a failure into words.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Size() const { return size_; }

  // Up to `count` bytes from `offset`, fewer at the end of the file.
  // 0 or a negative errno.
  int ReadAt(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) const;

  // The whole file, or at most `limit` bytes of its start.
  static int ReadStart(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool piped_ = false;
  std::vector<std::uint8_t> contents_;  // a pipe's bytes
};

}  // namespace kestrova
