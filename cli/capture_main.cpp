// kelmar-capture WORKDIR SCRIPT OUT.png: starts the editor on WORKDIR without
// a window, runs the input script and writes the last frame as a PNG.
#include <string>
#include <string_view>

#include "editor/editor.h"
#include "editor/headless.h"
#include "editor/startup.h"
#include "kelmar_version.h"
#include "platform/canvas.h"
#include "platform/encode.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/scripted_input.h"

using namespace kelmar;

int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-capture");
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    streams.Out(std::string("kelmar-capture ") + kKelmarVersion);
    return streams.Finish(0);
  }
  if (argc != 4) {
    streams.Err("usage: kelmar-capture WORKDIR SCRIPT OUT.png");
    return streams.Finish(2);
  }
  const std::string workDir = argv[1];
  const std::string scriptPath = argv[2];
  const std::string outPath = argv[3];

  const auto script = ReadWholeFile(scriptPath);
  if (!script) {
    streams.Err("kelmar-capture: cannot read the script " + scriptPath);
    return streams.Finish(2);
  }

  Editor editor;
  editor.workDir = workDir;
  StartEditor(
      editor, [&streams](std::string_view line) { streams.Out(line, "\r\n"); }, streams.ErrSink());

  ScriptedInput input;
  Canvas canvas;
  const HeadlessResult result = RunScript(
      editor, input, canvas, std::string_view(reinterpret_cast<const char*>(script->data()), script->size()));
  if (!result.ok) {
    streams.Err("kelmar-capture: " + scriptPath + ": " + result.error);
    return streams.Finish(2);
  }

  const auto png = EncodePngRgba(canvas.Pixels(), Canvas::kWidth, Canvas::kHeight);
  std::string error;
  if (png.empty() ||
      !WriteFileAtomic(outPath, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &error)) {
    streams.Err("kelmar-capture: cannot write " + outPath + (error.empty() ? "" : ": " + error));
    return streams.Finish(1);
  }
  return streams.Finish(0);
}
