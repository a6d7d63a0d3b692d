// Runs editor frames without a display, from a script of input events.
//
// Script lines (blank lines and lines starting with # are ignored):
//   keydown VK | keyup VK | key VK        key code, decimal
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
class ScriptedInput;

struct HeadlessResult {
  bool ok = true;
  std::string error;  // first problem with the script
  int framesRun = 0;
  bool stopped = false;  // close request or Escape ended the run
};

// Runs the script against an editor that StartEditor has set up.
HeadlessResult RunScript(Editor& editor, ScriptedInput& input, Canvas& canvas, std::string_view script);

}  // namespace kelmar
