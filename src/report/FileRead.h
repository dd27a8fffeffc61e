#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// Beyond the negative errnos: what is no file to read.
inline constexpr int kNotARegularFile = -100000;    // a device or a socket
inline constexpr int kPipeWithoutWriter = -100001;  // a FIFO nobody has opened for writing

// Opens a file for reading without ever blocking in open(2): a FIFO that no
// program writes into would otherwise hold the open for ever, and a device
// may wait for its line. A folder answers -EISDIR, a device or a socket
// kNotARegularFile; a regular file or a pipe is answered as a descriptor
// (>= 0) that reads block again, with its fstat in `info`. Otherwise a
// negative errno.
int OpenForReading(const std::string& path, struct stat& info);

// Reads an open file (from OpenForReading) into `out`: a regular file by
// the size it had, a pipe until its writer closes it, more than `limit`
// bytes answering -EFBIG. A pipe that ends before its first byte has had
// no writer: kPipeWithoutWriter. Answers 0 or one of those.
int ReadOpenedWhole(int fd, const struct stat& info, std::size_t limit, std::vector<std::uint8_t>& out);

// Both of the above for a path: its whole content, at most `limit` bytes.
// Answers 0 or a status of theirs.
int ReadFileWhole(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out);

// Words for a status of the three above, to follow a message that names the
// file: a sentence of its own for the codes beyond the errnos, else the
// system's words.
std::string ReadFailureReason(int status);

}  // namespace kestrova
