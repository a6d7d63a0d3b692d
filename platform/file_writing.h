// Writing files so that a failure never leaves a half-written one under the
// real name, following symbolic links to what they lead to, making folders
// and removing files. The disk-failure tests reach every step through
// platform/file_faults.h.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelmar {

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

// Bytes made while they are written: `pieces(write)` calls write(piece) for
// each piece in order, stops when write returns false, and returns whether
// it gave every piece. A file written from pieces is still replaced only
// once the last piece is in; straight-through writes receive each piece as
// it comes. A source that gives up fails the write (ECANCELED).
using PieceSink = std::function<bool(std::string_view piece)>;
using BytePieces = std::function<bool(const PieceSink& write)>;
BytePieces OnePiece(std::string_view bytes);
bool WriteFileAtomicInPieces(const std::string& path, const BytePieces& pieces, std::string* error);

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

// Whether the path itself is a symbolic link (not followed).
bool IsSymbolicLink(const std::string& path);

// Writes the pieces straight through to what `path` names, a device or a FIFO
// (which waits for its reader), with no temporary file. False on failure,
// with one line in *error naming `shown` ("cannot write out.png: ..."); the
// kWrite fault step applies, with `shown` as its path.
bool WriteStraightThrough(const std::string& path, const std::string& shown, const BytePieces& pieces,
                          std::string* error);
// The same to standard output. One that was closed at start-up fails
// (PrepareStandardStreams gave it /dev/null, which would lose the bytes).
bool WriteToStandardOutput(const BytePieces& pieces, std::string* error);

// Creates a folder and any missing folders above it. False with the problem
// in *error when one cannot be made (the kCreateFolder fault step applies).
bool CreateFolders(const std::string& path, std::string* error);

// Removes a file; false (errno kept) when it cannot be removed. A missing
// file counts as removed.
bool RemoveFile(const std::string& path);

}  // namespace kelmar
