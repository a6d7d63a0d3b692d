// Where a part of the program sends its lines (warnings, a report) without
// knowing whether they end on a terminal, in a command-line program's
// streams or in a test's list.
#pragma once
#include <functional>
#include <string_view>

namespace kelmar {

using LineSink = std::function<void(std::string_view)>;

}  // namespace kelmar
