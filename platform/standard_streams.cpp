#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/quoted_text.h"

namespace kelmar {

namespace {

bool closedAtStart[3] = {false, false, false};

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Puts something harmless on a closed descriptor fd. open() and pipe() take
// the lowest free number, and every lower standard descriptor is open by
// now, so the result lands on fd; anything else is put back.
void FillClosed(int fd) {
  const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (null == fd) return;
  if (null >= 0) close(null);
  // No /dev/null (a bare chroot): a pipe with its other end closed reads as
  // empty and fails writes with EPIPE, which is just as harmless.
  int ends[2];
  if (pipe(ends) != 0) return;
  const int keep = fd == 0 ? ends[0] : ends[1];
  const int drop = fd == 0 ? ends[1] : ends[0];
  close(drop);
  if (keep != fd) {
    dup2(keep, fd);
    close(keep);
  }
}

// Bytes handed to one write(): after poll() reports room, a pipe takes up to
// PIPE_BUF bytes without blocking; a terminal reports room once its queue is
// nearly empty, so small pieces.
size_t PieceSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) return PIPE_BUF;
  return 256;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void PrepareStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    closedAtStart[fd] = !IsOpen(fd);
    if (closedAtStart[fd]) FillClosed(fd);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

bool WriteWithin(int fd, std::string_view bytes, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  const bool socket = IsSocket(fd);
  const size_t piece = PieceSize(fd);
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    const size_t n = bytes.size() < piece ? bytes.size() : piece;
    const ssize_t written = socket ? send(fd, bytes.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : write(fd, bytes.data(), n);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Standard output is flushed only at the end: a long report would otherwise
// cost one write per line.
void CommandStreams::Out(std::string_view text, std::string_view end) {
  if (outError_) return;
  if (StandardStreamWasClosed(1)) {
    outError_ = EBADF;
    return;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fwrite(end.data(), 1, end.size(), stdout) != end.size())
    outError_ = errno ? errno : EIO;
}

void CommandStreams::Err(std::string_view text) {
  const std::string line = PrintableText(text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

LineSink CommandStreams::OutSink() {
  return [this](std::string_view line) { Out(PrintableText(line)); };
}
LineSink CommandStreams::ErrSink() {
  return [this](std::string_view line) { Err(line); };
}

int CommandStreams::Finish(int status) {
  if (!outError_ && !StandardStreamWasClosed(1)) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) outError_ = errno ? errno : EIO;
  }
  if (!outError_) return status;
  const std::string reason = outError_ == EBADF ? "it is closed" : std::strerror(outError_);
  Err(program_ + ": cannot write to standard output: " + reason);
  return 2;
}

}  // namespace kelmar
