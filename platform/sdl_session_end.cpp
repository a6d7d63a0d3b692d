#include "platform/sdl_session_end.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "platform/log.h"

#if defined(KELMAR_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#define KELMAR_WATCH_X11 1
#endif

namespace kelmar {

namespace {

volatile sig_atomic_t hangUps = 0;

void OnHangUp(int) { hangUps = 1; }

std::function<void()>& LastWords() {
  static std::function<void()> lastWords;
  return lastWords;
}

#ifdef KELMAR_WATCH_X11
// Xlib ends the process itself if this returns, so it never does.
int OnLostDisplay(Display*) {
  static std::atomic<bool> running{false};
  if (!running.exchange(true) && LastWords()) LastWords()();
  WriteStderrLine("kelmar-editor: the connection to the display was lost; ended as on quitting");
  ::_exit(1);
}
#endif

}  // namespace

void WatchHangUp() {
  struct sigaction action = {};
  action.sa_handler = OnHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &action, nullptr);
}

bool TakeHangUp() {
  if (hangUps == 0) return false;
  hangUps = 0;
  return true;
}

void WatchLostDisplay(std::function<void()> lastWords) {
  LastWords() = std::move(lastWords);
#ifdef KELMAR_WATCH_X11
  // Only when SDL really talks to an X server (not under Wayland).
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnLostDisplay);
#endif
}

}  // namespace kelmar
