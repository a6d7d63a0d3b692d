// kelmar-history: the backups and recovery snapshots in maps/.history/,
// listed, shown, compared and restored from the command line.
#pragma once
#include <string>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

// Runs the command on its arguments (without the program name): list, show,
// diff or restore. Returns the exit status: 0 done (for diff: the same map),
// 1 (diff only) different maps, 2 trouble.
int RunHistoryCommand(const std::vector<std::string>& args, const LineSink& out, const LineSink& err);

}  // namespace kelmar
