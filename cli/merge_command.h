// kelmar-merge: the three-way merge of map files, also as git's merge driver.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

// Runs the command on its arguments (without the program name). `out` gets
// the merged map when it goes to standard output (or the help text), `err`
// one line per conflict or problem. Returns the exit status: 0 merged
// cleanly, 1 merged with conflicts (ours kept there), 2 trouble, and then
// no output is written.
int RunMergeCommand(const std::vector<std::string>& args, const LineSink& out, const LineSink& err,
                    const std::function<void(std::string_view)>& outBytes);

}  // namespace kelmar
