// e2e-close-request WINDOW: asks an X11 window to close exactly as a window
// manager's close box does, with a WM_PROTOCOLS / WM_DELETE_WINDOW client
// message. The end-to-end tests run under an X server without a window
// manager, where nothing else delivers that request.
// Exit status: 0 sent, 1 the window does not take the request, 2 usage.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool TakesDeleteRequests(Display* display, Window window, Atom deleteWindow) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == deleteWindow;
  XFree(protocols);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long id = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
  if (argc != 2 || id == 0 || *end != '\0') {
    std::fprintf(stderr, "usage: e2e-close-request WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "e2e-close-request: cannot open the display\n");
    return 1;
  }
  const Window window = static_cast<Window>(id);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  if (!TakesDeleteRequests(display, window, deleteWindow)) {
    std::fprintf(stderr, "e2e-close-request: window %lu does not take WM_DELETE_WINDOW\n", id);
    XCloseDisplay(display);
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
