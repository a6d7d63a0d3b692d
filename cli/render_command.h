// kelmar-render: draws a map file to a PNG picture without a display.
#pragma once
#include <string>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

// Runs the command on its arguments (without the program name). `out` gets
// the help text, `err` one line per problem. Returns the exit status: 0 done,
// 1 the picture could not be written, 2 bad arguments or unusable input.
int RunRenderCommand(const std::vector<std::string>& args, const LineSink& out, const LineSink& err);

}  // namespace kelmar
