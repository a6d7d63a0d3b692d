#include "platform/file_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fd_closer.h"
#include "platform/file_faults.h"
#include "platform/standard_streams.h"

namespace kelmar {

namespace {

// What a path names, as a reason a read or write was refused.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string MiB(uint64_t bytes) {
  if (bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::vector<std::string>> ListFolder(const std::string& path) {
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

namespace {

// A regular file open to read, with the size fstat gave when it was opened.
struct FileToRead {
  FdCloser closer;
  off_t size;
};

// Opens `path` to read when it names a regular file (the kOpenRead fault step
// applies); otherwise nullopt with the reason in *reason: the errno text, or
// what the path names instead ("a FIFO, not a file to read").
std::optional<FileToRead> OpenFileToRead(const std::string& path, std::string* reason) {
  auto fail = [&](std::string text) -> std::optional<FileToRead> {
    *reason = std::move(text);
    return std::nullopt;
  };
  if (const int fault = InjectedFault(FileStep::kOpenRead, path)) return fail(std::strerror(fault));
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  FdCloser closer(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(KindOf(info.st_mode) + ", not a file to read");
  return FileToRead{std::move(closer), info.st_size};
}

// Reads a regular file from its start: at most `limit` bytes; with
// `refuseLarger` a file longer than that is refused instead of cut.
std::optional<FileBytes> ReadRegularFile(const std::string& path, size_t limit, bool refuseLarger,
                                                    std::string* error) {
  auto fail = [&](const std::string& reason) -> std::optional<FileBytes> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  const std::string tooLarge = "larger than the limit of " + MiB(limit);
  std::string reason;
  std::optional<FileToRead> file = OpenFileToRead(path, &reason);
  if (!file) return fail(reason);
  const int fd = file->closer.get();
  if (file->size < 0) return fail(tooLarge);
  if (static_cast<uint64_t>(file->size) > limit && refuseLarger) return fail(tooLarge);

  FileBytes bytes(std::min(static_cast<size_t>(file->size), limit));
  size_t used = 0;
  for (;;) {
    if (const int fault = InjectedFault(FileStep::kRead, path)) return fail(std::strerror(fault));
    // Once the size fstat gave is read, the file may still have grown: probe
    // with a small buffer instead of doubling a large one just to see the end.
    uint8_t probe[4096];
    const bool full = used == bytes.size();
    if (full && used == limit && !refuseLarger) break;
    uint8_t* into = full ? probe : bytes.data() + used;
    const size_t room = full ? std::min(sizeof probe, limit - used + (refuseLarger ? 1 : 0)) : bytes.size() - used;
    const ssize_t n = ::read(fd, into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > limit - used) return fail(tooLarge);
    if (full) bytes.insert(bytes.end(), probe, probe + n);
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);  // the file may have shrunk since fstat
  return bytes;
}

}  // namespace

std::optional<FileBytes> ReadWholeFile(const std::string& path, size_t maxBytes, std::string* error) {
  return ReadRegularFile(path, maxBytes, true, error);
}

namespace {

// Reads `fd` to its end: at most `limit` bytes, refused past them.
std::optional<FileBytes> ReadStream(int fd, size_t limit, std::string* error) {
  auto fail = [&](const std::string& reason) -> std::optional<FileBytes> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  // A FIFO with no writer yet reads as ended; wait for the first writer's
  // bytes (or its close) instead, as a reader started before it expects.
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, -1) < 0)
      if (errno != EINTR) return fail(std::strerror(errno));
  }
  FileBytes bytes(std::min<size_t>(size_t{64} << 10, limit + 1));
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) return fail("larger than the limit of " + MiB(limit));
      // Grows by doubling, never past one byte over the limit.
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {  // a stream left non-blocking by whoever gave it
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      return fail(std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > limit) return fail("larger than the limit of " + MiB(limit));
  bytes.resize(used);
  return bytes;
}

}  // namespace

std::optional<FileBytes> ReadInputFile(const std::string& path, size_t maxBytes, std::string* error) {
  if (path == kStandardInputName) {
    if (StandardStreamWasClosed(STDIN_FILENO)) {
      if (error != nullptr) *error = "standard input is closed";
      return std::nullopt;
    }
    // A file given as standard input shows its size: a larger one is refused
    // without reading it first.
    struct stat info;
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && at >= 0 && at <= info.st_size &&
        static_cast<uint64_t>(info.st_size - at) > maxBytes) {
      if (error != nullptr) *error = "larger than the limit of " + MiB(maxBytes);
      return std::nullopt;
    }
    return ReadStream(STDIN_FILENO, maxBytes, error);
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return ReadWholeFile(path, maxBytes, error);
  // O_NONBLOCK: the open itself never waits; ReadStream waits for the data.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return std::nullopt;
  }
  FdCloser closer(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Replaced by a regular file between the two looks: read it as one.
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return ReadWholeFile(path, maxBytes, error);
  return ReadStream(fd, maxBytes, error);
}

std::optional<bool> FileHolds(const std::string& path, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& reason) -> std::optional<bool> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  std::string reason;
  std::optional<FileToRead> file = OpenFileToRead(path, &reason);
  if (!file) return fail(reason);
  const int fd = file->closer.get();
  if (static_cast<uint64_t>(file->size) != bytes.size()) return false;
  // Small enough to come from the heap the process already holds: a buffer
  // the size of the file would be fresh pages on every call.
  std::vector<char> piece(64 * 1024);
  size_t compared = 0;
  for (;;) {
    if (const int fault = InjectedFault(FileStep::kRead, path)) return fail(std::strerror(fault));
    // One byte more than is left, so a file that grew since fstat shows it.
    const size_t room = std::min(piece.size(), bytes.size() - compared + 1);
    const ssize_t n = ::read(fd, piece.data(), room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) return compared == bytes.size();
    const size_t got = static_cast<size_t>(n);
    if (got > bytes.size() - compared || std::memcmp(piece.data(), bytes.data() + compared, got) != 0) return false;
    compared += got;
  }
}

std::optional<FileBytes> ReadFileStart(const std::string& path, size_t count, std::string* error) {
  return ReadRegularFile(path, count, false, error);
}

std::optional<bool> FilesEqual(const std::string& a, const std::string& b) {
  std::string reason;
  std::optional<FileToRead> first = OpenFileToRead(a, &reason);
  std::optional<FileToRead> second = first ? OpenFileToRead(b, &reason) : std::nullopt;
  if (!second) return std::nullopt;
  if (first->size != second->size) return false;
  struct stat infoA, infoB;
  if (::fstat(first->closer.get(), &infoA) == 0 && ::fstat(second->closer.get(), &infoB) == 0 &&
      infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino)
    return true;
  std::vector<char> pieceA(64 * 1024), pieceB(64 * 1024);
  for (;;) {
    // Whole pieces from each side: a short read of a regular file only
    // happens at its end.
    auto fill = [](int fd, std::vector<char>& piece) -> ssize_t {
      size_t got = 0;
      while (got < piece.size()) {
        const ssize_t n = ::read(fd, piece.data() + got, piece.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
      }
      return static_cast<ssize_t>(got);
    };
    const ssize_t n = fill(first->closer.get(), pieceA);
    const ssize_t m = fill(second->closer.get(), pieceB);
    if (n < 0 || m < 0) return std::nullopt;
    if (n != m || std::memcmp(pieceA.data(), pieceB.data(), static_cast<size_t>(n)) != 0) return false;
    if (n == 0) return true;
  }
}

std::optional<uint64_t> AvailableBytes(const std::string& path) {
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<FileStatus> StatFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileStatus status;
  status.regular = S_ISREG(info.st_mode);
  status.size = static_cast<uint64_t>(info.st_size);
  status.modifiedMs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return status;
}

namespace {

FoundFile Found(int result, const struct stat& info) {
  FoundFile found;
  if (result != 0) {
    found.kind = errno == ENOENT || errno == ENOTDIR ? FoundKind::kMissing : FoundKind::kUnknown;
    return found;
  }
  found.kind = S_ISREG(info.st_mode)   ? FoundKind::kRegular
               : S_ISDIR(info.st_mode) ? FoundKind::kFolder
                                       : FoundKind::kOther;
  found.device = static_cast<uint64_t>(info.st_dev);
  found.inode = static_cast<uint64_t>(info.st_ino);
  return found;
}

bool IsThere(FoundKind kind) { return kind != FoundKind::kMissing && kind != FoundKind::kUnknown; }

}  // namespace

bool FoundFile::SameFileAs(const FoundFile& other) const {
  return IsThere(kind) && IsThere(other.kind) && device == other.device && inode == other.inode;
}

FoundFile LookUpFile(const std::string& path) {
  struct stat info;
  const int result = ::stat(path.c_str(), &info);
  return Found(result, info);
}

FoundFile LookUpStandardStream(int fd) {
  struct stat info;
  const int result = ::fstat(fd, &info);
  return Found(result, info);
}

}  // namespace kelmar
