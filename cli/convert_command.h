// kelmar-convert: a map file to its JSON form and back (see docs/map-json.md).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

// Receives the whole converted text when it goes to standard output;
// returns false when it could not be written.
using ByteSink = std::function<bool(std::string_view bytes)>;

// Runs the command on its arguments (without the program name). `out` gets
// the help and version lines, `err` one line per problem, `toStdout` the
// converted text when no output file is named. Returns the exit status:
// 0 written, 1 the output file could not be written, 2 bad arguments, an
// unreadable input, invalid JSON (nothing is written then) or standard
// output that could not be written. Output files follow the output rule of
// cli/output_file.h.
int RunConvertCommand(const std::vector<std::string>& args, const LineSink& out, const LineSink& err,
                      const ByteSink& toStdout);

}  // namespace kelmar
