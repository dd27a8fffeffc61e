// The commands of kestrova-cli. A command is a file of its own that makes
// its row (name, usage, what it does, options, checks, handler); adding
// one is that file and a line here.
#include "cli/CliCommand.h"

namespace kestrova {

CliCommand LinesCommandRow();
CliCommand InfoCommandRow();
CliCommand CsvCommandRow();
CliCommand RenderCommandRow();
CliCommand PrintCommandRow();
CliCommand ExtractCommandRow();
CliCommand DownloadCommandRow();
CliCommand ZmodemReceiveCommandRow();
CliCommand ZmodemSendCommandRow();
CliCommand JointsCommandRow();
CliCommand JointsScanCommandRow();
CliCommand CheckCommandRow();
CliCommand ProceduresCommandRow();
CliCommand DevicesCommandRow();
CliCommand SamplesCommandRow();

const std::vector<CliCommand>& CliCommands() {
  static const std::vector<CliCommand> commands = {
      LinesCommandRow(),      InfoCommandRow(),    CsvCommandRow(),        RenderCommandRow(),
      PrintCommandRow(),      ExtractCommandRow(), DownloadCommandRow(),   ZmodemReceiveCommandRow(),
      ZmodemSendCommandRow(), JointsCommandRow(),  JointsScanCommandRow(), CheckCommandRow(),
      ProceduresCommandRow(), DevicesCommandRow(), SamplesCommandRow(),
  };
  return commands;
}

}  // namespace kestrova
