/*
 * Keeps one process-wide fault hook that SetFileFaultHook replaces and InjectedFault consults,
 * giving 0 when none is set.
 */
#include "platform/file_faults.h"

#include <utility>

namespace kelmar {

namespace {

FileFaultHook& FaultHook() {
  // Built on first use, whatever order static objects start up in.
  static FileFaultHook hook;
  return hook;
}

}  // namespace

int InjectedFault(FileStep step, const std::string& path) {
  const FileFaultHook& hook = FaultHook();
  return hook ? hook(step, path) : 0;
}

void SetFileFaultHook(FileFaultHook hook) { FaultHook() = std::move(hook); }

}  // namespace kelmar
