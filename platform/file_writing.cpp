#include "platform/file_writing.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/fd_closer.h"
#include "platform/file_faults.h"
#include "platform/path_text.h"
#include "platform/standard_streams.h"

namespace kelmar {

namespace {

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

std::string Describe(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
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

BytePieces OnePiece(std::string_view bytes) {
  return [bytes](const PieceSink& write) { return write(bytes); };
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, bool* outOfSpace) {
  const int result = WriteFileAtomicAs(path, OnePiece(bytes), Placing::kReplace, error);
  if (outOfSpace != nullptr) *outOfSpace = result == ENOSPC || result == EDQUOT;
  return result == 0;
}

bool WriteFileAtomicInPieces(const std::string& path, const BytePieces& pieces, std::string* error) {
  return WriteFileAtomicAs(path, pieces, Placing::kReplace, error) == 0;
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

bool IsSymbolicLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

namespace {

bool WriteThrough(int fd, bool closeAfter, const std::string& shown, const BytePieces& pieces, std::string* error) {
  int problem = WritePieces(fd, shown, pieces);
  if (closeAfter && ::close(fd) != 0 && problem == 0) problem = errno;
  if (problem == 0) return true;
  if (error != nullptr) *error = Describe("cannot write", shown, problem);
  return false;
}

}  // namespace

bool WriteStraightThrough(const std::string& path, const std::string& shown, const BytePieces& pieces,
                          std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = Describe("cannot write", shown, errno);
    return false;
  }
  return WriteThrough(fd, true, shown, pieces, error);
}

bool WriteToStandardOutput(const BytePieces& pieces, std::string* error) {
  const std::string shown = "standard output";
  if (StandardStreamWasClosed(STDOUT_FILENO)) {
    if (error != nullptr) *error = Describe("cannot write", shown, EBADF);
    return false;
  }
  return WriteThrough(STDOUT_FILENO, false, shown, pieces, error);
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
