// kelmar-editor [FOLDER | .../maps/E<e>M<m>.qm]: opens the window, starts the
// editor in the working directory (or the folder the command line names) and
// runs one frame per pass until the window is closed or Escape is held.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/command_line.h"
#include "editor/editor.h"
#include "editor/frame_loop.h"
#include "editor/recovery.h"
#include "editor/startup.h"
#include "platform/canvas.h"
#include "platform/frame_pacer.h"
#include "platform/log.h"
#include "platform/sdl_clock.h"
#include "platform/sdl_input.h"
#include "platform/sdl_session_end.h"
#include "platform/sdl_window.h"
#include "platform/standard_streams.h"

using namespace kelmar;

int main(int argc, char** argv) {
  PrepareStandardStreams();
  // Help, version and refusals are answered before a window opens.
  const EditorLaunch launch = ReadEditorCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (launch.action != EditorLaunch::Action::kRun) {
    CommandStreams streams("kelmar-editor");
    return streams.Finish(*AnswerEditorCommandLine(launch, streams.OutSink(), streams.ErrSink()));
  }
  SdlInput input;
  SdlWindow window(input);
  if (!window.Open("Kelmar Editor II")) {
    WriteStderrLine("kelmar-editor: cannot open the window: " + window.error());
    return 1;
  }
  SdlClock clock;
  const uint32_t openedAt = clock.NowMs();

  Editor editor;
  Canvas canvas;
  editor.workDir = launch.workDir;
  StartEditor(editor, WriteStdoutLine, WriteStderrLine);
  ApplyLaunchMap(launch, editor);
  Recovery recovery;
  recovery.AtStart(editor);
  editor.mapFiles = &recovery;

  // The schedule counts from the opening, so a slow start-up makes the first
  // frame late rather than shifting every later one.
  FramePacer pacer(clock, openedAt);
  FrameLoop loop(editor, input, canvas, window, &pacer);
  loop.afterFrame = [&] { recovery.AfterFrame(editor, clock.NowMs()); };
  loop.beforeQuit = [&] { recovery.BeforeQuit(editor); };
  // A closed terminal or a lost display ends the editor as quitting does.
  WatchHangUp();
  WatchLostDisplay([&] {
    if (loop.beforeQuit) loop.beforeQuit();
  });
  // A still editor sleeps until the next event or the next snapshot due.
  // The sleep is also cut at half a second, so that a flag a signal handler
  // sets without posting an event is still looked at.
  loop.afterStillFrame = [&] {
    constexpr uint32_t kLongestSleepMs = 500;
    const uint32_t due = recovery.MsUntilDue(clock.NowMs()).value_or(kLongestSleepMs);
    input.WaitForEvent(std::min(due, kLongestSleepMs));
  };
  loop.Run();
  return 0;
}
