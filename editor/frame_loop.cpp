#include "editor/frame_loop.h"

#include "editor/frame.h"
#include "platform/draw_interrupt.h"
#include "platform/canvas.h"
#include "platform/frame_pacer.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace kelmar {

bool FrameLoop::Pass() {
  if (ended_) return false;
  // The close request is asked first; Escape only when there is none.
  if (window_.CloseRequested() || input_.KeyHeld(kKeyEscape)) {
    ended_ = true;
    if (beforeQuit) beforeQuit();
    return false;
  }

  const FrameView view = StepFrame(editor_, input_);
  const PictureState state = CapturePictureState(editor_, canvas_, view);
  const bool again = window_.RedrawRequested();
  const bool changed = !drawnOnce_ || !(state == shown_);
  if (changed || alwaysDraw) {
    // A map can take long to draw; quitting must not wait for it. The
    // question is the quit check's, asked while drawing; a yes drops the
    // frame and ends the loop as the next pass would.
    DrawInterrupt interrupt([this] { return input_.CloseRequestPending() || input_.KeyHeld(kKeyEscape); });
    if (!DrawFrame(editor_, painter_, canvas_, view, &interrupt)) {
      FinishFrame(editor_, input_);  // an O or U of this frame still counts
      ++framesRun_;
      ended_ = true;
      if (beforeQuit) beforeQuit();
      return false;
    }
    shown_ = state;
    drawnOnce_ = true;
    ++framesDrawn_;
  }
  FinishFrame(editor_, input_);
  ++framesRun_;

  if (pacer_) pacer_->WaitForFrame();
  if (changed || again || alwaysDraw) window_.Present(canvas_);
  if (afterFrame) afterFrame();
  if (afterStillFrame && !changed && !again && !alwaysDraw && input_.TakeSettled()) afterStillFrame();
  return true;
}

}  // namespace kelmar
