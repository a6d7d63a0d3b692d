// The one seam the disk-failure tests use: every step of the file code below
// that can fail on a real disk asks the hook first.
#pragma once
#include <functional>
#include <string>

namespace kelmar {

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

// 0, or the errno an installed test hook wants this step to fail with. For
// the file code of platform/ only.
int InjectedFault(FileStep step, const std::string& path);

}  // namespace kelmar
