// kelmar-render MAP.qm -o OUT.png [options]: see --help.
#include <string>
#include <vector>

#include "cli/render_command.h"
#include "platform/standard_streams.h"

using namespace kelmar;

int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-render");
  // The program name argv[0] is dropped, since RunRenderCommand takes only the arguments after it.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The command writes through the sinks of `streams`, and main returns whatever Run gives back.
  return streams.Run([&] { return RunRenderCommand(args, streams.OutSink(), streams.ErrSink()); });
}
