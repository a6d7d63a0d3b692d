/*
 * Implements RunCommandMain: it prepares the streams, copies the arguments after the program name,
 * and returns CommandStreams::Run's status.
 */
#include "cli/program_entry.h"

#include "platform/standard_streams.h"

namespace kelmar {

int RunCommandMain(const char* program, int argc, char** argv, LineCommand command) {
  PrepareStandardStreams();
  CommandStreams streams(program);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return streams.Run([&] { return command(args, streams.OutSink(), streams.ErrSink()); });
}

}  // namespace kelmar
