// Runs editor frames without a display, from a script of input events.
//
// Script lines (blank lines and lines starting with # are ignored):
//   keydown K | keyup K | key K           key name (U, Escape, Left_Shift;
//                                         platform/key_names.h) or code 0-255
//   buttondown B | buttonup B | click B   1 left, 2 right
//   pointer X Y                           window pixels, may be outside
//   focus                                 focus lost or gained
//   close                                 close request
//   frames N                              run N frames (stops early on close or Escape)
#pragma once
#include <string>
#include <string_view>

namespace kelmar {

struct Editor;
class Canvas;
class Clock;
class Recovery;
class ScriptedInput;

// What the real loop does around the frames, for runs that want it: frames
// paced on `clock` (a ManualClock runs a minute of frames at once), the
// recovery snapshots after each frame and on quitting.
struct HeadlessLoop {
  Clock* clock = nullptr;
  Recovery* recovery = nullptr;
};

struct HeadlessResult {
  bool ok = true;
  std::string error;  // first problem with the script
  int framesRun = 0;
  bool stopped = false;  // close request or Escape ended the run
};

// Runs the script against an editor that StartEditor has set up.
HeadlessResult RunScript(Editor& editor, ScriptedInput& input, Canvas& canvas, std::string_view script,
                         const HeadlessLoop& loop = {});

}  // namespace kelmar
