// One background thread that runs one job at a time, for work that must stay
// off the frame (writing a recovery snapshot). The frame polls; it only waits
// when asked to, and then with a bound.
#pragma once
#include <functional>
#include <memory>
#include <thread>

namespace kelmar {

class BackgroundWorker {
 public:
  BackgroundWorker();
  // Ends the thread once its job is done; a job still running (a write
  // stuck on a dead disk) is left to finish or to end with the process.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Starts `job` on the thread; false (nothing started) while a job runs.
  bool Start(std::function<void()> job);
  // True once the last job started has finished (or none was started).
  bool Idle() const;
  // Waits up to `ms` milliseconds for the running job; true when idle.
  bool WaitIdle(int ms) const;

  struct State;  // defined in the .cpp

 private:
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive us
  std::thread thread_;
};

}  // namespace kelmar
