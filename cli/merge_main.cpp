// kelmar-merge BASE OURS THEIRS [-o OUT] [options]: see --help.
#include <string>
#include <vector>

#include "cli/merge_command.h"
#include "platform/standard_streams.h"

using namespace kelmar;

// Works like RunCommandMain, but the command also gets outBytes, which passes raw bytes (map, JSON
// or PNG) to streams.Out.
int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-merge");
  const std::vector<std::string> args(argv + 1, argv + argc);
  return streams.Run([&] {
    return RunMergeCommand(
        args, streams.OutSink(), streams.ErrSink(),
        [&](std::string_view bytes) { streams.Out(bytes, ""); });
  });
}
