// File system helpers: the only file access above the platform layer.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmar {

// Entries of a folder in the order the file system gives them, "." and ".."
// and sub-folders included. nullopt when the folder cannot be opened.
std::optional<std::vector<std::string>> ListFolder(const std::string& path);

// "brick.png" -> "brick", "Wall.Old.PNG" -> "Wall.Old", ".png" -> "".
std::string StripExtension(std::string_view name);
// "textures/brick.png" -> "brick.png".
std::string StripDirectory(std::string_view path);
// Joins a folder and a name; an empty folder means the working directory.
std::string JoinPath(std::string_view folder, std::string_view name);

// The whole content of a regular file, or nullopt (missing, unreadable, not a
// regular file, or larger than maxBytes). Never blocks on FIFOs or devices.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path,
                                                  size_t maxBytes = size_t(1) << 30);

// Writes `bytes` to `path` so that the old file survives any failure: a
// temporary file in the same folder, flushed to disk, renamed over the target,
// then the folder synced. Creates the folder when missing. On failure returns
// false, removes the temporary file and describes the problem in *error.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error);

// Test seam for disk failures. When a hook is set, it is asked before each
// step below with the path the step works on; returning 0 lets the step run,
// returning an errno value makes the step fail as if the system had reported
// that error. The hook may also end the process there (a crash mid-save).
// One thread only: tests set it, run the call, and clear it.
enum class FileStep {
  kCreateFolder,  // mkdir of a missing folder
  kCreateTemp,    // creating the temporary file (path: the temporary file)
  kWrite,         // each write() of the content
  kSync,          // fsync of the temporary file
  kClose,         // closing it (a late write-back error)
  kRename,        // renaming it over the target
  kOpenRead,      // opening a file for ReadWholeFile
  kRead,          // each read() of it
};
using FileFaultHook = std::function<int(FileStep step, const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);

}  // namespace kelmar
