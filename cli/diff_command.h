// kelmar-diff: what changed between two map files, entity by entity.
#pragma once
#include <string>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

// Runs the command on its arguments (without the program name). `out` gets
// the changes (or the help text), `err` one line per problem. Returns the
// exit status: 0 the same map, 1 different maps, 2 trouble (in the form git
// runs as an external diff, 0 for both outcomes).
int RunDiffCommand(const std::vector<std::string>& args, const LineSink& out, const LineSink& err);

}  // namespace kelmar
