// e2e-cursor-shown: tells whether the X pointer currently shows any pixel,
// so a test can check that the editor hides it over its window.
// Exit status: 0 a visible pointer, 1 a fully transparent one, 2 error.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "e2e-cursor-shown: cannot open the display\n");
    return 2;
  }
  int eventBase = 0, errorBase = 0;
  XFixesCursorImage* cursor = XFixesQueryExtension(display, &eventBase, &errorBase)
                                  ? XFixesGetCursorImage(display)
                                  : nullptr;
  if (!cursor) {
    std::fprintf(stderr, "e2e-cursor-shown: the server gives no cursor image\n");
    XCloseDisplay(display);
    return 2;
  }
  bool shown = false;
  // Pixels are ARGB in unsigned longs; any alpha means something is drawn.
  for (int i = 0; i < cursor->width * cursor->height && !shown; ++i)
    shown = (cursor->pixels[i] >> 24) != 0;
  XFree(cursor);
  XCloseDisplay(display);
  return shown ? 0 : 1;
}
