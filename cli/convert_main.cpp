// kelmar-convert MAP.qm [-o OUT.json] | MAP.json -o OUT.qm: see --help.
#include <string>
#include <string_view>
#include <vector>

#include "cli/convert_command.h"
#include "platform/standard_streams.h"

using namespace kelmar;

int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-convert");
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A failed write to standard output is noted by the streams and reported
  // by Finish.
  return streams.Run([&] {
    return RunConvertCommand(args, streams.OutSink(), streams.ErrSink(),
                             [&](std::string_view bytes) {
                               streams.Out(bytes, "");
                               return true;
                             });
  });
}
