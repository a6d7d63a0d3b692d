// The editor's window: close requests and presenting a finished canvas.
#pragma once

namespace kelmar {

class Canvas;

class Window {
 public:
  virtual ~Window() = default;
  // True once per close-box press; the query clears it.
  virtual bool CloseRequested() = 0;
  virtual void Present(const Canvas& canvas) = 0;
};

}  // namespace kelmar
