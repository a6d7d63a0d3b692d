// kelmar-check MAP.qm... [--textures DIR] [--json]: see --help.
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "platform/standard_streams.h"

using namespace kelmar;

// main
int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-check");
  // Drops argv[0], the program name, because RunCheckCommand takes only the arguments; its return
  // value becomes the process exit status.
  const std::vector<std::string> args(argv + 1, argv + argc);
  return streams.Run([&] { return RunCheckCommand(args, streams.OutSink(), streams.ErrSink()); });
}
