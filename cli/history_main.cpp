// kelmar-history list|show|diff|restore ...: see --help.
#include <string>
#include <vector>

#include "cli/history_command.h"
#include "platform/standard_streams.h"

using namespace kelmar;

int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-history");
  // The arguments without the program name, as RunHistoryCommand expects them.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // main returns what streams.Run returns for the command.
  return streams.Run([&] { return RunHistoryCommand(args, streams.OutSink(), streams.ErrSink()); });
}
