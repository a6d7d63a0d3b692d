// File system helpers: the only file access above the platform layer.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Bytes read from a file. Growing the buffer leaves the new bytes unset
// instead of zeroing them: a map file of tens of megabytes is overwritten by
// the read at once, and zeroing it first costs a pass over memory as long as
// the read itself.
template <class T>
struct UnsetOnGrowth : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetOnGrowth<U>;
  };
  UnsetOnGrowth() = default;
  template <class U>
  UnsetOnGrowth(const UnsetOnGrowth<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using FileBytes = std::vector<uint8_t, UnsetOnGrowth<uint8_t>>;

// The whole content of a regular file, or nullopt (missing, unreadable, not a
// regular file, or larger than maxBytes) with the reason in *error ("No such
// file or directory", "a FIFO, not a file to read", "larger than the limit
// of 64 MiB"). Never blocks on FIFOs or devices.
std::optional<FileBytes> ReadWholeFile(const std::string& path, size_t maxBytes = size_t(1) << 30,
                                                  std::string* error = nullptr);

// What a command-line program reads as its input: "-" is standard input, a
// FIFO or pipe given by name (`<(...)` too) is read until its writers close
// it, anything else as ReadWholeFile. A stream is read up to maxBytes and
// refused once it goes past them, so a huge one costs at most that much
// memory. A FIFO nobody writes to is waited for, as the user asked; a device
// by name is still refused. Standard input that was closed at start-up
// (PrepareStandardStreams gave it /dev/null) is refused, not read as empty.
inline constexpr const char* kStandardInputName = "-";
std::optional<FileBytes> ReadInputFile(const std::string& path, size_t maxBytes, std::string* error);

// Whether the regular file at `path` holds exactly `bytes`. A file of
// another size differs without a read; otherwise it is read in small pieces,
// each compared as it comes, up to the first difference, so no copy of the
// file is ever held. nullopt, with the reason in *error as for ReadWholeFile,
// when it cannot be opened or read (the kOpenRead and kRead fault steps
// apply).
std::optional<bool> FileHolds(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The first `count` bytes of a regular file (all of it when shorter), or
// nullopt with the reason as for ReadWholeFile.
std::optional<FileBytes> ReadFileStart(const std::string& path, size_t count,
                                                  std::string* error = nullptr);

// The name a path leads to once symbolic links in its last part are followed
// (a chain too; a relative link counts from its own folder). A path that is
// no link, or a missing one, comes back as it is. nullopt, with one line in
// *error, for a link whose end does not exist or a loop.
std::optional<std::string> FollowLinks(const std::string& path, std::string* error);

// Writes `bytes` to `path` so that the old file survives any failure: a
// temporary file in the same folder, flushed to disk, renamed over the target,
// then the folder synced. Creates the folder when missing. A link (or chain)
// is followed and the file it leads to replaced in that file's folder, the
// link kept; a dangling link or a loop fails. On failure returns false,
// removes the temporary file and describes the problem in *error as one line
// naming the path ("cannot write maps/E1M1.qm: No space left on device");
// *outOfSpace tells whether the disk or the quota was full.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error,
                     bool* outOfSpace = nullptr);

// Writes `bytes` as WriteFileAtomic does, under a name that must not exist
// yet: kTaken, with nothing written, when it does (another writer's file is
// never replaced). *error is set for kFailed only.
enum class NewFileResult { kWritten, kTaken, kFailed };
NewFileResult WriteNewFile(const std::string& path, std::string_view bytes, std::string* error);

// Gives the file `existing` leads to (links followed) a second name,
// `newPath`, which must not exist yet: no byte is copied and no space used.
// kFailed, with one line in *error, where the file system has no hard links
// or the two are on different file systems (the kLink fault step applies).
NewFileResult LinkNewName(const std::string& existing, const std::string& newPath, std::string* error);

// Whether two regular files hold the same bytes (the same file does); read
// side by side in small pieces. nullopt when either cannot be read.
std::optional<bool> FilesEqual(const std::string& a, const std::string& b);

// Bytes an unprivileged writer can still put in the file system holding
// `path`, or nullopt when that cannot be asked.
std::optional<uint64_t> AvailableBytes(const std::string& path);

// Whether the path itself is a symbolic link (not followed).
bool IsSymbolicLink(const std::string& path);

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
// Output made while it is written: `pieces(write)` calls write(piece) for
// each piece in order, stops when write returns false, and returns whether
// it gave every piece. A regular file is still replaced only once the last
// piece is in; straight-through outputs receive each piece as it comes.
using PieceSink = std::function<bool(std::string_view piece)>;
using BytePieces = std::function<bool(const PieceSink& write)>;
OutputResult WriteOutputFile(const std::string& path, const BytePieces& pieces,
                             const std::vector<std::string>& inputs, std::string* error);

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
  kLink,          // LinkNewName (path: the new name)
};
using FileFaultHook = std::function<int(FileStep step, const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);

// Kind and modification time of the file a path names (links followed).
struct FileStatus {
  bool regular = false;
  uint64_t size = 0;
  int64_t modifiedMs = 0;  // wall clock, milliseconds since 1970
};
std::optional<FileStatus> StatFile(const std::string& path);

// Creates a folder and any missing folders above it. False with the problem
// in *error when one cannot be made (the kCreateFolder fault step applies).
bool CreateFolders(const std::string& path, std::string* error);

// Removes a file; false (errno kept) when it cannot be removed. A missing
// file counts as removed.
bool RemoveFile(const std::string& path);

}  // namespace kelmar
