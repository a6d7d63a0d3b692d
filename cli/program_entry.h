// The `main` of a command-line program whose command takes its arguments and
// two line writers: the standard streams made safe first
// (PrepareStandardStreams), the command run with writers to standard output
// and standard error, memory running out told in one line with exit status
// 2, and exit status 2 when standard output could not be written
// (CommandStreams::Run). (Not named *_main.cpp: each of those
// becomes a program.)
#pragma once
#include <string>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

using LineCommand = int (*)(const std::vector<std::string>& args, const LineSink& out, const LineSink& err);

// `program` names the program in messages ("kelmar-check").
int RunCommandMain(const char* program, int argc, char** argv, LineCommand command);

}  // namespace kelmar
