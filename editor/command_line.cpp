/*
 * Turns the editor's arguments into one EditorLaunch before any window opens, then acts on it
 * afterwards. ReadEditorCommandLine sorts options from paths and passes a single path to ReadPath,
 * which asks the file system whether it is a work folder or a map file in a maps folder.
 * AnswerEditorCommandLine prints help, version or refusals and gives the exit status.
 * ApplyLaunchMap runs only after the editor has started and loads the named map.
 */
#include "editor/command_line.h"

#include <charconv>

#include "editor/editor.h"
#include "editor/map_io.h"
#include "editor/recovery.h"
#include "kelmar_version.h"
#include "map/map_file.h"
#include "platform/file_reading.h"
#include "platform/folder_access.h"
#include "platform/path_text.h"

namespace kelmar {

namespace {

constexpr const char* kUsage[] = {
    "usage: kelmar-editor [FOLDER | FOLDER/maps/E<episode>M<map>.qm]",
    "",
    "Edits the maps of a work folder: the images in its textures/ folder are the",
    "textures, maps are saved to and loaded from its maps/ folder.",
    "",
    "  (nothing)        work in the current folder on map E1M1, nothing loaded",
    "  FOLDER           work in FOLDER on map E1M1, nothing loaded",
    "  .../maps/EeMm.qm work in the folder holding that maps/, on episode e, map m,",
    "                   with that map loaded as U loads it",
    "  -h, --help       this text",
    "  --version        the program's version",
    "  --               ends the options: what follows is the folder or map",
    "",
    "Exit status: 0 when the window was closed or Escape held, 1 when the window",
    "could not be opened, 2 bad arguments (no window is opened).",
};

// The only place a kRefuse launch is built, so every refusal carries its one-line problem.
EditorLaunch Refuse(std::string problem) {
  EditorLaunch launch;
  launch.action = EditorLaunch::Action::kRefuse;
  launch.problem = std::move(problem);
  return launch;
}

// "E2M13.qm" -> 2, 13: only the names the editor itself saves maps under,
// so the map loaded is the file named.
bool ReadMapFileName(const std::string& name, uint8_t& episode, uint8_t& map) {
  // Seven characters is the shortest accepted name, as in "E1M1.qm".
  if (name.size() < 7 || name[0] != 'E') return false;
  const char* p = name.data() + 1;
  const char* end = name.data() + name.size();
  unsigned e = 0, m = 0;
  // Digits too large for unsigned fail here with an error code; a leading sign or missing digits
  // fail the same way.
  auto r = std::from_chars(p, end, e);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != 'M') return false;
  r = std::from_chars(r.ptr + 1, end, m);
  if (r.ec != std::errc() || std::string_view(r.ptr, end - r.ptr) != ".qm") return false;
  // Numbers that fit in unsigned but not in a byte, such as E300M1.qm, are refused here rather
  // than wrapped.
  if (e > 255 || m > 255) return false;
  episode = static_cast<uint8_t>(e);
  map = static_cast<uint8_t>(m);
  // The parsed numbers are written back through MapName, and any name that does not come out byte
  // for byte the same is refused.
  return MapName(episode, map) + ".qm" == name;
}

EditorLaunch ReadPath(const std::string& given) {
  if (given.empty()) return Refuse("an empty name is neither a folder nor a map file");
  const std::string shown = "'" + given + "'";
  const std::optional<FileStatus> status = StatFile(given);
  if (!status) {
    // A missing file, or a folder that may not be entered, on the way.
    return Refuse("cannot open " + shown + ": " + FolderProblem(given).value_or("not found"));
  }
  // Anything that exists but is not a regular file is taken as a folder candidate, and
  // FolderProblem decides between a usable folder and a refusal.
  if (!status->regular) {
    if (const auto problem = FolderProblem(given))
      return Refuse(*problem == "not a folder" ? shown + " is neither a folder nor a map file"
                                              : "cannot work in " + shown + ": " + *problem);
    EditorLaunch launch;
    launch.workDir = given;
    return launch;
  }
  // A map file: named as the editor names maps, in a folder called maps.
  const std::optional<std::string> absolute = AbsolutePath(given);
  if (!absolute) return Refuse("cannot find the current folder to place " + shown + " in");
  const size_t slash = absolute->rfind('/');
  const std::string name = absolute->substr(slash + 1);
  const std::string mapsFolder = absolute->substr(0, slash);
  uint8_t episode = 0, map = 0;
  if (!ReadMapFileName(name, episode, map))
    return Refuse(shown + " is not a map the editor opens: a map file is named E<episode>M<map>.qm, "
                  "each number 0 to 255 (E1M1.qm), in a folder called maps");
  if (StripDirectory(mapsFolder) != "maps")
    return Refuse(shown + " is not in a folder called maps: the editor works in the folder that holds "
                  "maps/ and textures/");
  // The work folder is the parent of maps: "/w/maps/E1M1.qm" gives "/w", and "/maps/E1M1.qm" gives
  // an empty string, which becomes "/".
  std::string workDir = mapsFolder.substr(0, mapsFolder.rfind('/'));
  if (workDir.empty()) workDir = "/";
  if (const auto problem = FolderProblem(workDir)) return Refuse("cannot work in '" + workDir + "': " + *problem);
  // Read now, so that a map that cannot be loaded is said before a window opens.
  std::string error;
  // Reads the start of the file so that an unreadable map is refused here with exit status 2, not
  // after the window opens.
  if (!ReadFileStart(given, 1, &error)) return Refuse("cannot read the map " + shown + ": " + error);
  EditorLaunch launch;
  launch.workDir = workDir;
  launch.episodeNumber = episode;
  launch.mapNumber = map;
  return launch;
}

}  // namespace

EditorLaunch ReadEditorCommandLine(const std::vector<std::string>& args) {
  EditorLaunch help, version;
  help.action = EditorLaunch::Action::kHelp;
  version.action = EditorLaunch::Action::kVersion;
  std::vector<std::string> paths;
  bool optionsEnded = false;
  bool wantHelp = false, wantVersion = false;
  // Options are recognised only before "--". A lone "-" counts as a path because the
  // unknown-option test needs more than one character.
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      wantHelp = true;
    } else if (!optionsEnded && arg == "--version") {
      wantVersion = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // This returns at once, so an unknown option is refused even when --help came before it.
      return Refuse("unknown option " + arg + " (see kelmar-editor --help)");
    } else {
      paths.push_back(arg);
    }
  }
  // Help is checked before version, and both are checked before the paths, so "--version -h x y"
  // prints the help text.
  if (wantHelp) return help;
  if (wantVersion) return version;
  if (paths.empty()) return EditorLaunch{};
  if (paths.size() > 1)
    return Refuse("one folder or map at a time: '" + paths[0] + "' and '" + paths[1] + "' (see kelmar-editor --help)");
  return ReadPath(paths[0]);
}

std::optional<int> AnswerEditorCommandLine(const EditorLaunch& launch, const LineSink& out, const LineSink& err) {
  switch (launch.action) {
    case EditorLaunch::Action::kRun:
      return std::nullopt;
    case EditorLaunch::Action::kHelp:
      for (const char* line : kUsage) out(line);
      return 0;
    case EditorLaunch::Action::kVersion:
      out(std::string("kelmar-editor ") + kKelmarVersion);
      return 0;
    case EditorLaunch::Action::kRefuse:
      err("kelmar-editor: " + launch.problem);
      return 2;
  }
  // Reached only by an Action value outside the four cases; it is treated as a refusal.
  return 2;
}

void ApplyLaunchMap(const EditorLaunch& launch, Editor& editor) {
  // Both numbers are set together by ReadPath, so this returns only when no map file was named.
  if (!launch.episodeNumber || !launch.mapNumber) return;
  editor.episodeNumber = *launch.episodeNumber;
  editor.mapNumber = *launch.mapNumber;
  // As U does: the lists now match the file on disk.
  if (LoadMap(editor)) editor.changesOnDisk = MapChanges(editor);
}

}  // namespace kelmar
