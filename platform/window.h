// The editor's window: close requests, requests to show the picture again,
// and presenting a finished canvas. NullWindow is the window of a run without
// a display: it shows nothing and closes when its close source says so.
#pragma once
#include <functional>
#include <utility>

namespace kelmar {

class Canvas;

class Window {
 public:
  virtual ~Window() = default;
  // True once per close-box press; the query clears it.
  virtual bool CloseRequested() = 0;
  // True once after the window system lost the shown picture (exposed,
  // restored, shown again, focus back); the query clears it.
  virtual bool RedrawRequested() { return false; }
  virtual void Present(const Canvas& canvas) = 0;
};

class NullWindow : public Window {
 public:
  NullWindow() = default;
  // `closeRequested` is asked once per CloseRequested query.
  explicit NullWindow(std::function<bool()> closeRequested) : closeRequested_(std::move(closeRequested)) {}

  bool CloseRequested() override { return closeRequested_ && closeRequested_(); }
  void Present(const Canvas&) override { ++presented_; }
  long presented() const { return presented_; }

 private:
  std::function<bool()> closeRequested_;
  long presented_ = 0;
};

}  // namespace kelmar
