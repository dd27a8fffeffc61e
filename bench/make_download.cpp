// Writes the inputs of the extraction and CSV benchmarks:
//   bench_make_download DIR N
// DIR/quarn/data.qn      a request-protocol download of N "QBX KE" joints
// DIR/quillet/Report.*   a data logger set of N joints
// DIR/reports/*.wdx      N machine-controller reports
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/DownloadBuilder.h"
#include "report/FileWrite.h"
#include "report/RecordBuilder.h"
#include "report/ReportFolder.h"

using namespace kestrova;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_make_download DIR N\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const int n = std::atoi(argv[2]);
  CreateFolders(dir + "quarn/");
  CreateFolders(dir + "quillet/");
  CreateFolders(dir + "reports/");

  QuarnDownload quarn;
  QuilletDownload quillet;
  quillet.identification = RecordBuilder("QBX WN", "Quillet Logger 4.02").bytes();
  quillet.identification.resize(52);
  for (int i = 0; i < n; ++i) {
    FixedLoggerFields fixed;
    fixed.head.jointNumber = i + 1;
    fixed.samples = WeldCurve(WeldCurveShape{.seed = static_cast<std::uint32_t>(i)});
    fixed.samples.front().time = 400;
    quarn.records.push_back(JointDataOf(RecordBuilder::FixedLogger(fixed)));

    PackedLoggerFields packed;
    packed.jointNumber = i + 1;
    packed.samples = WeldCurve(WeldCurveShape{.seed = static_cast<std::uint32_t>(i)});
    quillet.records.push_back(JointDataOf(RecordBuilder::PackedLogger(packed)));

    ControllerFields controller;
    controller.head.jointNumber = i + 1;
    controller.identifier = i % 2 == 0 ? "Zvk KE" : "Zvk UZ";
    WriteWholeFile(dir + "reports/" + std::to_string(i + 1) + ".wdx", RecordBuilder::Controller(controller));
  }
  WriteWholeFile(dir + "quarn/data.qn", BuildQuarnFile(quarn));
  const QuilletFiles files = BuildQuilletFiles(quillet);
  WriteWholeFile(dir + "quillet/Report.dat", files.data);
  WriteWholeFile(dir + "quillet/Report.inx", files.index);
  WriteWholeFile(dir + "quillet/Report.v~~", files.version);
  return 0;
}
