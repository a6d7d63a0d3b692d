// The output rule of the command-line programs: which outputs are written
// straight through, which are refused, and which are replaced whole.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_writing.h"

namespace kelmar {

// The output rule of every command-line program that writes a file:
// - "-" is standard output, written straight through;
// - a device or a FIFO is opened and written straight through (a FIFO waits
//   for its reader);
// - a regular file or a new name is written with WriteFileAtomic; a new name
//   in a folder that does not exist is refused (a mistyped folder is not
//   created);
// - links are followed to what they lead to;
// - refused: a folder, a dangling link or a loop, and the same file as one of
//   `inputs` (device and inode compared, so links and hard links count; the
//   input "-" is whatever standard input is).
inline constexpr const char* kStandardOutputName = "-";
// The reason `path` may not be written as an output, or nullopt. Programs
// ask before their work so that a refusal costs nothing.
std::optional<std::string> OutputRefusal(const std::string& path, const std::vector<std::string>& inputs);
enum class OutputResult { kWritten, kRefused, kFailed };
// Applies the rule; *error gets one line for kRefused and kFailed.
OutputResult WriteOutputFile(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs,
                             std::string* error);
// Output made while it is written (see BytePieces): a regular file is still
// replaced only once the last piece is in; straight-through outputs receive
// each piece as it comes.
OutputResult WriteOutputFile(const std::string& path, const BytePieces& pieces,
                             const std::vector<std::string>& inputs, std::string* error);

}  // namespace kelmar
