// The editor's line output: standard output lines end in CR LF, problems go to
// standard error as one line each. Written at once, never blocking for long;
// a line a stream does not take is dropped (see platform/standard_streams.h).
// Bytes a terminal would obey are printed as \xNN (see PrintableText).
#pragma once
#include <string_view>

namespace kelmar {

void WriteStdoutLine(std::string_view text);
void WriteStderrLine(std::string_view text);

}  // namespace kelmar
