#include "cli/output_file.h"

#include "platform/file_reading.h"
#include "platform/path_text.h"

namespace kelmar {

namespace {

// The one of `inputs` that is the same file as `output`, or nullptr.
const std::string* SameFileAs(const FoundFile& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    const FoundFile found = input == kStandardInputName ? LookUpStandardStream(0) : LookUpFile(input);
    if (found.SameFileAs(output)) return &input;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> OutputRefusal(const std::string& path, const std::vector<std::string>& inputs) {
  if (path == kStandardOutputName) {
    const FoundFile out = LookUpStandardStream(1);
    if (out.kind == FoundKind::kRegular)
      if (const std::string* input = SameFileAs(out, inputs))
        return "standard output is the input " + *input + "; refusing to write over it";
    return std::nullopt;
  }
  std::string problem;
  const std::optional<std::string> target = FollowLinks(path, &problem);
  if (!target) return problem;
  const FoundFile found = LookUpFile(*target);
  // Problems other than a missing name are the write's to report.
  if (found.kind == FoundKind::kUnknown) return std::nullopt;
  if (found.kind == FoundKind::kMissing) {
    // A new file, in a folder that must already be there: a mistyped folder
    // is not made.
    const std::string folder = FolderOf(*target);
    const FoundKind folderKind = LookUpFile(folder).kind;
    if (folderKind == FoundKind::kFolder || folderKind == FoundKind::kUnknown) return std::nullopt;
    if (folderKind != FoundKind::kMissing) return path + ": " + folder + " is not a folder";
    return path + ": there is no folder " + folder + " to write into";
  }
  if (found.kind == FoundKind::kFolder) return path + " is a folder; name a file to write";
  if (const std::string* input = SameFileAs(found, inputs))
    return path +
           (*input == path                ? " is an input"
            : *input == kStandardInputName ? " is standard input"
                                           : " is the input " + *input) +
           "; refusing to write over it";
  return std::nullopt;
}

OutputResult WriteOutputFile(const std::string& path, std::string_view bytes, const std::vector<std::string>& inputs,
                             std::string* error) {
  return WriteOutputFile(path, OnePiece(bytes), inputs, error);
}

OutputResult WriteOutputFile(const std::string& path, const BytePieces& pieces,
                             const std::vector<std::string>& inputs, std::string* error) {
  if (auto refusal = OutputRefusal(path, inputs)) {
    if (error != nullptr) *error = *refusal;
    return OutputResult::kRefused;
  }
  auto result = [](bool written) { return written ? OutputResult::kWritten : OutputResult::kFailed; };
  if (path == kStandardOutputName) return result(WriteToStandardOutput(pieces, error));
  const std::string target = FollowLinks(path, nullptr).value_or(path);
  const FoundKind kind = LookUpFile(target).kind;
  // Regular files and new names are replaced whole, never left half written.
  if (kind == FoundKind::kRegular || kind == FoundKind::kMissing || kind == FoundKind::kUnknown)
    return result(WriteFileAtomicInPieces(target, pieces, error));
  // A device, a FIFO: written straight through. A FIFO waits for its reader
  // here, as with any program writing to one.
  return result(WriteStraightThrough(target, path, pieces, error));
}

}  // namespace kelmar
