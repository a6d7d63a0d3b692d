// Reading files: whole or from the start, under a size limit, standard input
// and FIFOs for the command-line programs, comparing contents, and what a
// folder or a file's status holds. Never blocks on a FIFO or device that
// was not asked for.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/large_memory.h"

namespace kelmar {

// Entries of a folder in the order the file system gives them, "." and ".."
// and sub-folders included. nullopt when the folder cannot be opened.
std::optional<std::vector<std::string>> ListFolder(const std::string& path);

// Bytes read from a file. Growing the buffer leaves the new bytes unset
// instead of zeroing them: a map file of tens of megabytes is overwritten by
// the read at once, and zeroing it first costs a pass over memory as long as
// the read itself. A big file's buffer is a large block (large_memory.h):
// huge pages, faulted in by the read in the order it fills them.
template <class T>
struct UnsetOnGrowth : LargeBlockAllocator<T> {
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

// Whether two regular files hold the same bytes (the same file does); read
// side by side in small pieces. nullopt when either cannot be read.
std::optional<bool> FilesEqual(const std::string& a, const std::string& b);

// Kind and modification time of the file a path names (links followed).
struct FileStatus {
  bool regular = false;
  uint64_t size = 0;
  int64_t modifiedMs = 0;  // wall clock, milliseconds since 1970
};
std::optional<FileStatus> StatFile(const std::string& path);

// Bytes an unprivileged writer can still put in the file system holding
// `path`, or nullopt when that cannot be asked.
std::optional<uint64_t> AvailableBytes(const std::string& path);

// What a name leads to (links followed), to tell one file from another and
// a new name from a name that could not be looked at.
enum class FoundKind {
  kMissing,  // nothing there, or a part of the path is not a folder
  kUnknown,  // could not be looked at (a folder that may not be searched, ...)
  kRegular,
  kFolder,
  kOther,  // a device, a FIFO, a socket
};
struct FoundFile {
  FoundKind kind = FoundKind::kUnknown;
  uint64_t device = 0;
  uint64_t inode = 0;
  // Both there and the same file (hard links and links count).
  bool SameFileAs(const FoundFile& other) const;
};
FoundFile LookUpFile(const std::string& path);
// The same for what standard stream fd (0, 1 or 2) is open on.
FoundFile LookUpStandardStream(int fd);

}  // namespace kelmar
