// kelmar-capture WORKDIR SCRIPT OUT.png: starts the editor on WORKDIR without
// a window, runs the input script and writes the last frame as a PNG.
#include <string>

#include "editor/editor.h"
#include "editor/headless.h"
#include "editor/startup.h"
#include "platform/canvas.h"
#include "platform/encode.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/scripted_input.h"

using namespace kelmar;

int main(int argc, char** argv) {
  if (argc != 4) {
    WriteStderrLine("usage: kelmar-capture WORKDIR SCRIPT OUT.png");
    return 2;
  }
  const std::string workDir = argv[1];
  const std::string scriptPath = argv[2];
  const std::string outPath = argv[3];

  const auto script = ReadWholeFile(scriptPath);
  if (!script) {
    WriteStderrLine("kelmar-capture: cannot read the script " + scriptPath);
    return 2;
  }

  Editor editor;
  editor.workDir = workDir;
  StartEditor(editor, WriteStdoutLine, WriteStderrLine);

  ScriptedInput input;
  Canvas canvas;
  const HeadlessResult result = RunScript(
      editor, input, canvas, std::string_view(reinterpret_cast<const char*>(script->data()), script->size()));
  if (!result.ok) {
    WriteStderrLine("kelmar-capture: " + scriptPath + ": " + result.error);
    return 2;
  }

  const auto png = EncodePngRgba(canvas.Pixels(), Canvas::kWidth, Canvas::kHeight);
  std::string error;
  if (png.empty() ||
      !WriteFileAtomic(outPath, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &error)) {
    WriteStderrLine("kelmar-capture: cannot write " + outPath + (error.empty() ? "" : ": " + error));
    return 1;
  }
  return 0;
}
