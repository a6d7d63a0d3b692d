#include "platform/background_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace kelmar {

struct BackgroundWorker::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> job;
  bool busy = false;
  bool stopping = false;
};

namespace {

void Loop(const std::shared_ptr<BackgroundWorker::State>& state) {
  // Background work gives way to the frames: a lower priority for this
  // thread only (Linux keeps a nice value per thread). Failing is harmless.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    state->changed.wait(lock, [&] { return state->busy || state->stopping; });
    if (!state->busy) return;  // stopping
    std::function<void()> job = std::move(state->job);
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    state->busy = false;
    state->changed.notify_all();
  }
}

}  // namespace

BackgroundWorker::BackgroundWorker() : state_(std::make_shared<State>()) {}

BackgroundWorker::~BackgroundWorker() {
  bool busy;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    busy = state_->busy;
  }
  state_->changed.notify_all();
  if (!thread_.joinable()) return;
  if (busy)
    thread_.detach();
  else
    thread_.join();
}

bool BackgroundWorker::Start(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->busy) return false;
    state_->job = std::move(job);
    state_->busy = true;
  }
  // The thread starts with the first job: an editor that never needs one
  // never has it.
  if (!thread_.joinable()) thread_ = std::thread(Loop, state_);
  state_->changed.notify_all();
  return true;
}

bool BackgroundWorker::Idle() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return !state_->busy;
}

bool BackgroundWorker::WaitIdle(int ms) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !state_->busy; });
}

}  // namespace kelmar
