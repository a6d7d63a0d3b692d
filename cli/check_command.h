// kelmar-check: reports what in map files would load wrongly or silently go
// wrong in the editor.
#pragma once
#include <string>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

// Runs the command on its arguments (without the program name). `out` gets
// whole lines of output (findings, JSON, help), `err` one line per problem
// or note. Returns the exit status: 0 clean, 1 findings, 2 an unreadable
// file or bad arguments.
int RunCheckCommand(const std::vector<std::string>& args, const LineSink& out, const LineSink& err);

}  // namespace kelmar
