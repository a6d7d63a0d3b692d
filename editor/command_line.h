// What the editor's arguments ask for, decided before any window opens:
//   (none)                       work in the working directory, no map loaded
//   DIR                          work in DIR, no map loaded
//   .../maps/E<e>M<m>.qm         work in the folder holding that maps/, on
//                                episode e, map m, with that map loaded
//   -h, --help | --version       answer on standard output, no window
//   -- PATH                      PATH even when it starts with -
// Anything else is refused with one line and exit status 2 before a window
// opens: an unknown option, more than one path, a folder that cannot be
// listed and entered, a file that is not a readable map named E<e>M<m>.qm
// (e and m 0 to 255, written as the editor writes them) inside a folder
// called maps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/line_sink.h"

namespace kelmar {

struct Editor;

struct EditorLaunch {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  // The folder holding textures/ and maps/; empty means the working directory.
  std::string workDir;
  // The map to start on and load, when a map file was named.
  std::optional<uint8_t> episodeNumber, mapNumber;
  // For kRefuse: the one line to print, without the program's name.
  std::string problem;
};

// Reads the arguments (without the program name). Asks the file system about
// the paths named, never changes it.
EditorLaunch ReadEditorCommandLine(const std::vector<std::string>& args);

// Writes the answer of kHelp or kVersion to `out`, the problem of kRefuse to
// `err`, and returns the exit status; nullopt for kRun.
std::optional<int> AnswerEditorCommandLine(const EditorLaunch& launch, const LineSink& out, const LineSink& err);

// After StartEditor: puts the editor on the launch's folder-independent
// choices, the map named on the command line loaded as U loads it.
void ApplyLaunchMap(const EditorLaunch& launch, Editor& editor);

}  // namespace kelmar
