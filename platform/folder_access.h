// Questions about folders asked before any work starts in them: whether one
// can be worked in, and the absolute form of a path. Nothing here changes the
// file system or the working directory.
#pragma once
#include <optional>
#include <string>

namespace kelmar {

// Why `path` cannot be worked in as a folder (listed and entered), in words
// a person reads after the path: "No such file or directory", "not a folder",
// "Permission denied"; nullopt when it can. Links are followed.
std::optional<std::string> FolderProblem(const std::string& path);

// `path` made absolute against the working directory, with "." and ".."
// and repeated slashes taken out by the text alone (links are not resolved,
// so a folder reached through a link keeps the name it was given).
// nullopt when the working directory cannot be found.
std::optional<std::string> AbsolutePath(const std::string& path);

}  // namespace kelmar
