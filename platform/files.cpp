#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kelmar {

namespace {

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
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

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxBytes) {
  if (InjectedFault(FileStep::kOpenRead, path) != 0) return std::nullopt;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FdCloser closer(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) return std::nullopt;

  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t used = 0;
  for (;;) {
    if (InjectedFault(FileStep::kRead, path) != 0) return std::nullopt;
    // Once the size fstat gave is read, the file may still have grown: probe
    // with a small buffer instead of doubling a large one just to see the end.
    uint8_t probe[4096];
    const bool full = used == bytes.size();
    uint8_t* into = full ? probe : bytes.data() + used;
    const ssize_t n = ::read(fd, into, full ? sizeof probe : bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - used) return std::nullopt;
    if (full) bytes.insert(bytes.end(), probe, probe + n);
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);  // the file may have shrunk since fstat
  return bytes;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };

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
  // id) is stepped over, never written into or relied on.
  static std::atomic<unsigned> counter{0};
  const std::string tempFolder = folder == "." && path.find('/') == std::string::npos ? "" : folder;
  const std::string tempPrefix = "." + StripDirectory(path) + ".tmp-" + std::to_string(::getpid()) + "-";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = JoinPath(tempFolder, tempPrefix + std::to_string(counter++));
    if (const int fault = InjectedFault(FileStep::kCreateTemp, temp)) {
      errno = fault;
    } else {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(Describe("cannot write", path, errno));
  FdCloser closer(fd);

  // A replaced file keeps its permissions.
  struct stat oldInfo;
  if (::stat(path.c_str(), &oldInfo) == 0 && S_ISREG(oldInfo.st_mode)) ::fchmod(fd, oldInfo.st_mode & 07777);

  int problem = WriteAll(fd, temp, bytes.data(), bytes.size());
  if (problem == 0) problem = InjectedFault(FileStep::kSync, temp);
  if (problem == 0 && ::fsync(fd) != 0) problem = errno;
  const int closeFault = InjectedFault(FileStep::kClose, temp);
  if (closer.Close() != 0 && problem == 0) problem = errno;
  if (problem == 0) problem = closeFault;
  if (problem == 0) problem = InjectedFault(FileStep::kRename, path);
  if (problem == 0 && ::rename(temp.c_str(), path.c_str()) != 0) problem = errno;
  if (problem != 0) {
    ::unlink(temp.c_str());
    return fail(Describe("cannot write", path, problem));
  }

  // Make the rename itself durable. The new file is already in place, so a
  // folder that cannot be synced (some file systems refuse) is not a failure.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace kelmar
