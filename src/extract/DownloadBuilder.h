#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// Builds downloads as the equipment leaves them, from records built with
// RecordBuilder (whole report records: the first 100 bytes are dropped,
// the joint data kept). For the tests, the fuzz corpora and the samples.
using Bytes = std::vector<std::uint8_t>;

struct QuarnDownload {
  std::string identifier = "QBX KE";  // "QBX KE", "QBX YF" or "Zvk KE"
  std::string equipmentText = "Velkor FusionLog 2.14 \xFE\xFF 2026";
  // Where the first record lies in the equipment's memory; only the
  // distances between the positions count.
  std::uint32_t firstPosition = 0x4000;
  std::vector<Bytes> records;  // joint data, each from a report record's offset 100 on
};
// The data file "data.qn": the 80-byte data status header, the index table
// ("QBX" families; none for "Zvk KE", whose records are of equal size) and
// the records.
Bytes BuildQuarnFile(const QuarnDownload& download);

struct QuilletDownload {
  Bytes identification;  // the version file's 52 bytes
  std::vector<Bytes> records;
};
struct QuilletFiles {
  Bytes data;     // ".dat" / ".rda"
  Bytes index;    // ".inx" / ".rin"
  Bytes version;  // ".v~~"
};
QuilletFiles BuildQuilletFiles(const QuilletDownload& download);

// The joint data of a whole report record (its bytes from offset 100 on).
Bytes JointDataOf(const Bytes& reportRecord);

// The old file name of a request-protocol download made at that moment:
// "D", three digits of the year since 1900, month, day and hour as one
// character each (0-9, then A-Z), the minute's tens, ".", the minute's
// units and two digits of seconds. 2005-10-01 15:30:45 is "D105A1F3.045".
std::string OldQuarnFileName(int year, int month, int day, int hour, int minute, int second);

// Writes every sample download below folder: a "data.qn" of each request
// protocol family, a data logger "Report.dat" set and an ".rda" set with
// its folder-name file, and an old request-protocol file. Answers 0 or a
// negative errno, and the paths of the files to extract.
int WriteSampleDownloads(const std::string& folder, std::vector<std::string>& written);

}  // namespace kestrova
