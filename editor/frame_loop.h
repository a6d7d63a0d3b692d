// The editor's main loop, one pass per frame, shared by the windowed program
// and the headless driver. A pass: quit check (close request, then Escape
// held), input and tools, drawing, save or load, pacing, presenting. The
// quit check is also asked while the map is drawn: a close request or
// Escape held then drops the half-drawn frame (it is not presented), runs
// its save or load, and ends the loop.
//
// A frame whose PictureState equals the last drawn one is not drawn, and not
// presented: the canvas already holds that picture. The window asking for
// the picture again (expose, restore, focus) forces both. After a still
// frame (nothing drawn, input settled) the loop may be put to sleep through
// afterStillFrame.
#pragma once
#include <cstdint>
#include <functional>

#include "editor/picture_state.h"
#include "view/map_painter.h"

namespace kelmar {

struct Editor;
class Input;
class Canvas;
class Window;
class FramePacer;

class FrameLoop {
 public:
  // `pacer` may be nullptr: frames then run back to back.
  FrameLoop(Editor& editor, Input& input, Canvas& canvas, Window& window, FramePacer* pacer)
      : editor_(editor), input_(input), canvas_(canvas), window_(window), pacer_(pacer) {}

  // Runs once, after the quit check decided to stop and before Pass returns
  // false; the editor state is that of the last frame.
  std::function<void()> beforeQuit;
  // Runs at the end of every pass that ran a frame, after presenting.
  std::function<void()> afterFrame;
  // Runs after afterFrame when the frame was still: it drew nothing new, the
  // window did not ask for the picture, and the input has settled
  // (Input::TakeSettled). The next frame would then do what this one did
  // until an event arrives, so the windowed editor sleeps here; frames
  // resume on the pacer's schedule as after a late frame.
  std::function<void()> afterStillFrame;
  // Draws and presents every frame, skipped or not (tests compare).
  bool alwaysDraw = false;

  // One pass; false when the loop has ended (every later pass ends too).
  bool Pass();
  void Run() {
    while (Pass()) {
    }
  }

  int64_t framesRun() const { return framesRun_; }
  int64_t framesDrawn() const { return framesDrawn_; }

 private:
  Editor& editor_;
  Input& input_;
  Canvas& canvas_;
  Window& window_;
  FramePacer* pacer_;
  // Draws the map frame after frame, keeping what it learns of its piles.
  MapPainter painter_;
  bool ended_ = false;
  bool drawnOnce_ = false;
  PictureState shown_;
  int64_t framesRun_ = 0;
  int64_t framesDrawn_ = 0;
};

}  // namespace kelmar
