// Runs one of the built programs as a separate process and collects what it
// printed and its exit status: the tests of command lines use the real
// binaries, as a user or a file manager would start them.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kelmar {

struct ProgramRun {
  int status = -1;  // exit status; 128 + signal when a signal ended it
  std::string out, err;
};

struct ProgramOptions {
  std::string workDir;                // empty: the test's own
  std::vector<std::string> unsetEnv;  // names taken out of the environment
  std::vector<std::string> setEnv;    // NAME=VALUE added
  bool asNobody = false;              // drop root (uid/gid 65534) so permissions count
};

// `argv[0]` is the program's path. Standard input is /dev/null.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {}) {
  int outPipe[2], errPipe[2];
  ProgramRun run;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    for (const std::string& name : options.unsetEnv) unsetenv(name.c_str());
    for (const std::string& pair : options.setEnv) putenv(const_cast<char*>(pair.c_str()));
    if (options.asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  // Both pipes are drained together, so neither can fill up and stall the child.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace kelmar
