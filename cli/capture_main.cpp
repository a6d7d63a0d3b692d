// kelmar-capture WORKDIR SCRIPT OUT.png: starts the editor on WORKDIR without
// a window, runs the input script and writes the last frame as a PNG (OUT.png
// "-": to standard output, without the texture log).
#include <string>
#include <string_view>
#include <vector>

#include "cli/map_tool_paths.h"
#include "cli/output_file.h"
#include "editor/editor.h"
#include "editor/headless.h"
#include "editor/startup.h"
#include "kelmar_version.h"
#include "platform/canvas.h"
#include "platform/encode.h"
#include "platform/file_reading.h"
#include "platform/path_text.h"
#include "platform/scripted_input.h"
#include "platform/standard_streams.h"

using namespace kelmar;

namespace {

// Printed line by line for -h or --help; the exit statuses it lists are the ones Capture returns.
constexpr const char* kUsage[] = {
    "usage: kelmar-capture WORKDIR SCRIPT OUT.png",
    "",
    "Starts the editor without a window on WORKDIR (its textures/ and maps/), runs the",
    "input of SCRIPT frame by frame and writes the last frame as a PNG picture;",
    "OUT.png - writes it to standard output.",
    "",
    "SCRIPT, one command a line (blank lines and lines starting with # are skipped):",
    "  key K | keydown K | keyup K     press and release, press, release key K: a name",
    "                                  (U, Escape, Left_Shift, Digit_1, Period) or a code 0-255",
    "  click B | buttondown B | buttonup B   mouse button B: 1 left, 2 right",
    "  pointer X Y                     move the pointer to window pixel X, Y",
    "  focus                           the window loses or regains the focus",
    "  close                           a close request",
    "  frames N                        run N frames (a run stops early on close or held Escape)",
    "",
    "  -h, --help                      this text",
    "  --version                       the program's version",
    "",
    "Exit status: 0 written, 1 the picture could not be written, 2 bad arguments or script.",
    "The key names are listed in kelmar-capture(1).",
};

int Capture(int argc, char** argv, CommandStreams& streams) {
  // --version and --help count only as the sole argument; anywhere else they fall under the
  // argument-count check.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    streams.Out(std::string("kelmar-capture ") + kKelmarVersion);
    return 0;
  }
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    for (const char* line : kUsage) streams.Out(line);
    return 0;
  }
  // Any count other than three operands is a usage error, exit status 2.
  if (argc != 4) {
    streams.Err("usage: kelmar-capture WORKDIR SCRIPT OUT.png (see kelmar-capture --help)");
    return 2;
  }
  const std::string workDir = argv[1];
  const std::string scriptPath = argv[2];
  const std::string outPath = argv[3];

  std::string readError;
  // The script is read whole, up to 1 << 30 bytes; an unreadable script is a bad-argument error
  // (2), not a write failure.
  const auto script = ReadWholeFile(scriptPath, size_t{1} << 30, &readError);
  if (!script) {
    streams.Err("kelmar-capture: cannot read the script " + scriptPath + ": " + readError);
    return 2;
  }
  // What the run reads may not be written over: the script, the textures
  // and the maps of the workspace.
  std::vector<std::string> inputs = {scriptPath};
  // Every entry of textures/ and maps/ except . and .. becomes a protected input; a folder that
  // cannot be listed adds nothing.
  for (const char* folder : {"textures", "maps"})
    if (const auto entries = ListFolder(JoinPath(workDir, folder)))
      for (const std::string& entry : *entries)
        if (entry != "." && entry != "..") inputs.push_back(JoinPath(JoinPath(workDir, folder), entry));
  // Checked before the editor starts, so a refused output path costs no run; WriteOutputFile gets
  // the same list and can still refuse at write time.
  if (const auto refusal = OutputRefusal(outPath, inputs)) {
    streams.Err("kelmar-capture: " + *refusal);
    return 2;
  }

  Editor editor;
  editor.workDir = workDir;
  // With the picture on standard output the texture log would corrupt it.
  const bool pictureToStdout = outPath == kStandardOutputName;
  StartEditor(
      editor,
      [&streams, pictureToStdout](std::string_view line) {
        // Log lines end in CR LF; the warning sink stays on standard error even when the picture
        // goes to standard output.
        if (!pictureToStdout) streams.Out(line, "\r\n");
      },
      streams.ErrSink());

  ScriptedInput input;
  Canvas canvas;
  // The script bytes are viewed as text in place, without a copy.
  const HeadlessResult result = RunScript(
      editor, input, canvas, std::string_view(reinterpret_cast<const char*>(script->data()), script->size()));
  // A script that fails to run is exit status 2, the same as a bad argument.
  if (!result.ok) {
    streams.Err("kelmar-capture: " + scriptPath + ": " + result.error);
    return 2;
  }

  // The picture is always the canvas's fixed kWidth x kHeight; an empty result means encoding
  // failed, status 1.
  const auto png = EncodePngRgba(canvas.Pixels(), Canvas::kWidth, Canvas::kHeight);
  if (png.empty()) {
    streams.Err("kelmar-capture: the picture could not be encoded");
    return 1;
  }
  std::string error;
  switch (WriteOutputFile(outPath, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), inputs,
                          &error)) {
    case OutputResult::kWritten:
      break;
    case OutputResult::kRefused:
      streams.Err("kelmar-capture: " + error);
      return 2;
    case OutputResult::kFailed:
      streams.Err("kelmar-capture: " + error);
      // The status for a failed write comes from OutputFailureStatus for this path rather than a
      // fixed 1.
      return OutputFailureStatus(outPath);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  CommandStreams streams("kelmar-capture");
  // Whatever Capture returns, passed through streams.Run, is the process's exit status.
  return streams.Run([&] { return Capture(argc, argv, streams); });
}
