// kelmar-diff OLD.qm NEW.qm [options]: see --help.
#include <string>
#include <vector>

#include "cli/diff_command.h"
#include "platform/standard_streams.h"

using namespace kelmar;

// The arguments after the program name go to RunDiffCommand, whose status streams.Run returns; the
// streams supply the sinks it writes lines to.
int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-diff");
  const std::vector<std::string> args(argv + 1, argv + argc);
  return streams.Run([&] { return RunDiffCommand(args, streams.OutSink(), streams.ErrSink()); });
}
