// Line output: standard output lines end in CR LF and are flushed at once;
// problems go to standard error as one line each.
#pragma once
#include <functional>
#include <string_view>

namespace kelmar {

using LineSink = std::function<void(std::string_view)>;

void WriteStdoutLine(std::string_view text);
void WriteStderrLine(std::string_view text);

}  // namespace kelmar
