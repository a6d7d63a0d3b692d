// Ends of a session the window itself never reports: the terminal that
// started the editor hangs up, or the connection to the display is lost.
// Both end the editor the way quitting does, so unsaved edits are written
// as on Escape.
// - WatchHangUp: from then on SIGHUP is a close request, answered by
//   TakeHangUp() (SDL already turns SIGTERM and SIGINT into one).
// - WatchLostDisplay: when the X connection breaks, Xlib cannot go on; the
//   handler runs `lastWords` once (the quit steps), writes one stderr line
//   and ends the process with status 1. No-op without X11.
#pragma once
#include <functional>

namespace kelmar {

void WatchHangUp();
// True once per SIGHUP received since the last call.
bool TakeHangUp();

void WatchLostDisplay(std::function<void()> lastWords);

}  // namespace kelmar
