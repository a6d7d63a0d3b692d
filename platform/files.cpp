#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/standard_streams.h"

namespace kelmar {

namespace {

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(FdCloser&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result (close can report a failed write-back).
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

// 0, or the errno an installed test hook wants this step to fail with.
int InjectedFault(FileStep step, const std::string& path) {
  const FileFaultHook& hook = FaultHook();
  return hook ? hook(step, path) : 0;
}

// 0 when every byte is written, else the errno of the failed write.
int WriteAll(int fd, const std::string& path, const char* data, size_t size) {
  while (size > 0) {
    if (const int fault = InjectedFault(FileStep::kWrite, path)) return fault;
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever; treat it as a full disk.
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Describe(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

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

// The text of a symbolic link, or nullopt with errno set.
std::optional<std::string> ReadLinkText(const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// A random 64-bit number as hex, for temporary names nobody can predict.
std::string RandomHex() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<uint64_t>(::getpid()) << 40);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { FaultHook() = std::move(hook); }

std::optional<std::vector<std::string>> ListFolder(const std::string& path) {
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

std::string StripExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && slash > dot) return std::string(name);  // dot in a folder name
  return std::string(name.substr(0, dot));
}

std::string StripDirectory(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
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

std::optional<std::string> FollowLinks(const std::string& path, std::string* error) {
  // The same bound the system puts on links within one path.
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int links = 0;; ++links) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0) {
      if (links > 0 && errno == ENOENT) {
        if (error != nullptr) *error = path + " is a link to " + current + ", which does not exist";
        return std::nullopt;
      }
      return current;  // a new name, or a problem the write itself reports
    }
    if (!S_ISLNK(info.st_mode)) return current;
    if (links == kMaxLinks) {
      if (error != nullptr) *error = path + " is a loop of symbolic links (or a chain of over 40)";
      return std::nullopt;
    }
    const std::optional<std::string> target = ReadLinkText(current);
    if (!target || target->empty()) {
      if (error != nullptr) *error = Describe("cannot read the link", current, target ? ENOENT : errno);
      return std::nullopt;
    }
    // A relative target counts from the folder holding the link.
    const size_t slash = current.rfind('/');
    current = target->front() == '/' || slash == std::string::npos
                  ? *target
                  : JoinPath(std::string_view(current).substr(0, slash + 1), *target);
  }
}

namespace {

enum class Placing { kReplace, kNewNameOnly };

// Puts the written temporary file under its final name: renamed over the
// target, or, for a name that must be new, linked there (which fails when
// the name exists) and the temporary name dropped. A file system without
// hard links gets a check then a rename: not proof against a race with
// another writer, which only the history's own unique names meet.
int PlaceTemporary(const std::string& temp, const std::string& path, Placing placing) {
  if (placing == Placing::kReplace) return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return EEXIST;
  return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

BytePieces OnePiece(std::string_view bytes) {
  return [bytes](const PieceSink& write) { return write(bytes); };
}

// Hands each piece to WriteAll; 0, or the errno of the failed write (or of a
// source that gave up without one).
int WritePieces(int fd, const std::string& path, const BytePieces& pieces) {
  int problem = 0;
  const bool finished = pieces([&](std::string_view piece) {
    problem = WriteAll(fd, path, piece.data(), piece.size());
    return problem == 0;
  });
  return problem != 0 ? problem : finished ? 0 : ECANCELED;
}

int WriteFileAtomicAs(const std::string& givenPath, const BytePieces& pieces, Placing placing, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return -1;
  };

  // Through a link the file it leads to is replaced, in that file's folder;
  // the link itself stays as it is.
  std::string linkProblem;
  const std::optional<std::string> resolved = FollowLinks(givenPath, &linkProblem);
  if (!resolved) return fail(linkProblem);
  const std::string& path = *resolved;
  const std::string folder = FolderOf(path);
  struct stat folderInfo;
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    int problem = errno;
    if (problem == ENOENT) {
      problem = InjectedFault(FileStep::kCreateFolder, folder);
      if (problem == 0 && ::mkdir(folder.c_str(), 0777) != 0) problem = errno;
    }
    if (problem != 0) return fail(Describe("cannot create folder", folder, problem));
  }

  // The name carries the process id and a counter; a temporary file left by
  // an earlier run that was killed mid-save (possibly under the same process
  // id) is stepped over, never written into or relied on. After a few names
  // already taken, a random part is added, so that even a folder full of
  // leftovers does not stop the save.
  constexpr int kPlainNames = 8;
  constexpr int kMaxNames = 1000;
  static std::atomic<unsigned> counter{0};
  const std::string tempFolder = folder == "." && path.find('/') == std::string::npos ? "" : folder;
  const std::string tempPrefix = "." + StripDirectory(path) + ".tmp-" + std::to_string(::getpid()) + "-";
  std::string temp;
  int fd = -1;
  int attempt = 0;
  for (; fd < 0 && attempt < kMaxNames; ++attempt) {
    std::string name = tempPrefix + std::to_string(counter++);
    if (attempt >= kPlainNames) name += "-" + RandomHex();
    temp = JoinPath(tempFolder, name);
    if (const int fault = InjectedFault(FileStep::kCreateTemp, temp)) {
      errno = fault;
    } else {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0 && errno == EEXIST)
    return fail("cannot write " + path + ": no free name for a temporary file in " + folder + " after " +
                std::to_string(attempt) + " tries");
  if (fd < 0) {
    const int problem = errno;
    fail(Describe("cannot write", path, problem));
    return problem;
  }
  FdCloser closer(fd);

  // A replaced file keeps its permissions.
  struct stat oldInfo;
  if (::stat(path.c_str(), &oldInfo) == 0 && S_ISREG(oldInfo.st_mode)) ::fchmod(fd, oldInfo.st_mode & 07777);

  int problem = WritePieces(fd, temp, pieces);
  if (problem == 0) problem = InjectedFault(FileStep::kSync, temp);
  if (problem == 0 && ::fsync(fd) != 0) problem = errno;
  const int closeFault = InjectedFault(FileStep::kClose, temp);
  if (closer.Close() != 0 && problem == 0) problem = errno;
  if (problem == 0) problem = closeFault;
  if (problem == 0) problem = InjectedFault(FileStep::kRename, path);
  if (problem == 0) problem = PlaceTemporary(temp, path, placing);
  if (problem != 0) {
    ::unlink(temp.c_str());
    if (problem == EEXIST && placing == Placing::kNewNameOnly) return EEXIST;
    fail(Describe("cannot write", path, problem));
    return problem;
  }

  // Make the rename itself durable. The new file is already in place, so a
  // folder that cannot be synced (some file systems refuse) is not a failure.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, bool* outOfSpace) {
  const int result = WriteFileAtomicAs(path, OnePiece(bytes), Placing::kReplace, error);
  if (outOfSpace != nullptr) *outOfSpace = result == ENOSPC || result == EDQUOT;
  return result == 0;
}

NewFileResult WriteNewFile(const std::string& path, std::string_view bytes, std::string* error) {
  const int result = WriteFileAtomicAs(path, OnePiece(bytes), Placing::kNewNameOnly, error);
  if (result == 0) return NewFileResult::kWritten;
  return result == EEXIST ? NewFileResult::kTaken : NewFileResult::kFailed;
}

NewFileResult LinkNewName(const std::string& existing, const std::string& newPath, std::string* error) {
  std::string problem;
  const std::optional<std::string> target = FollowLinks(existing, &problem);
  if (!target) {
    if (error != nullptr) *error = problem;
    return NewFileResult::kFailed;
  }
  int fault = InjectedFault(FileStep::kLink, newPath);
  if (fault == 0 && ::link(target->c_str(), newPath.c_str()) != 0) fault = errno;
  if (fault == 0) return NewFileResult::kWritten;
  if (fault == EEXIST) return NewFileResult::kTaken;
  if (error != nullptr) *error = Describe("cannot link", newPath, fault);
  return NewFileResult::kFailed;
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

bool IsSymbolicLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

namespace {

// Whether a stat result is the same file as one of `inputs`.
const std::string* SameFileAs(const struct stat& info, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat inputInfo;
    const int found = input == kStandardInputName ? ::fstat(STDIN_FILENO, &inputInfo) : ::stat(input.c_str(), &inputInfo);
    if (found == 0 && inputInfo.st_dev == info.st_dev &&
        inputInfo.st_ino == info.st_ino)
      return &input;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> OutputRefusal(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat info;
  if (path == kStandardOutputName) {
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode))
      if (const std::string* input = SameFileAs(info, inputs))
        return "standard output is the input " + *input + "; refusing to write over it";
    return std::nullopt;
  }
  std::string problem;
  const std::optional<std::string> target = FollowLinks(path, &problem);
  if (!target) return problem;
  if (::stat(target->c_str(), &info) != 0) {
    // A new file, in a folder that must already be there: a mistyped folder
    // is not made. Other problems are the write's to report.
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    const std::string folder = FolderOf(*target);
    struct stat folderInfo;
    const bool folderThere = ::stat(folder.c_str(), &folderInfo) == 0;
    if (folderThere && S_ISDIR(folderInfo.st_mode)) return std::nullopt;
    if (folderThere) return path + ": " + folder + " is not a folder";
    if (errno == ENOENT || errno == ENOTDIR) return path + ": there is no folder " + folder + " to write into";
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) return path + " is a folder; name a file to write";
  if (const std::string* input = SameFileAs(info, inputs))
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
  auto say = [&](const std::string& message) {
    if (error != nullptr) *error = message;
  };
  if (auto refusal = OutputRefusal(path, inputs)) {
    say(*refusal);
    return OutputResult::kRefused;
  }
  const bool toStdout = path == kStandardOutputName;
  std::string target = path;
  if (!toStdout) {
    target = FollowLinks(path, nullptr).value_or(path);
    struct stat info;
    // Regular files and new names are replaced whole, never left half written.
    if (::stat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode))
      return WriteFileAtomicAs(target, pieces, Placing::kReplace, error) == 0 ? OutputResult::kWritten
                                                                              : OutputResult::kFailed;
  }
  // Standard output, a device, a FIFO: written straight through. A FIFO
  // waits for its reader here, as with any program writing to one.
  const int fd = toStdout ? STDOUT_FILENO : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const std::string shown = toStdout ? "standard output" : path;
  // Closed at start-up, standard output was given /dev/null: writing there
  // would lose the bytes and report success.
  if (toStdout && StandardStreamWasClosed(STDOUT_FILENO)) {
    say(Describe("cannot write", shown, EBADF));
    return OutputResult::kFailed;
  }
  if (fd < 0) {
    say(Describe("cannot write", shown, errno));
    return OutputResult::kFailed;
  }
  int problem = WritePieces(fd, shown, pieces);
  if (!toStdout && ::close(fd) != 0 && problem == 0) problem = errno;
  if (problem != 0) {
    say(Describe("cannot write", shown, problem));
    return OutputResult::kFailed;
  }
  return OutputResult::kWritten;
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

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool CreateFolders(const std::string& path, std::string* error) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) == 0) return true;
  const std::string parent = FolderOf(path);
  if (parent != path && !CreateFolders(parent, error)) return false;
  int problem = InjectedFault(FileStep::kCreateFolder, path);
  if (problem == 0 && ::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) problem = errno;
  if (problem == 0) return true;
  if (error != nullptr) *error = Describe("cannot create folder", path, problem);
  return false;
}

}  // namespace kelmar
