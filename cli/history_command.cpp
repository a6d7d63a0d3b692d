/*
 * Implements the kelmar-history command. RunHistoryCommand checks the verb and how many operands
 * it has, then sends list to List. For show, diff and restore it first turns the ENTRY operand
 * into a history file and its map through EntryAt. List and show describe entries with
 * EntrySummary, which counts an entry's records per section and diffs them against the current
 * map. The current maps are held in a CurrentMaps cache, so each map is read once per run. diff
 * and show --picture pass the work on to the diff and render commands. restore reads the entry
 * whole, keeps the current map through BackupBeforeSave, then writes the entry over the map with
 * WriteFileAtomic.
 */
#include "cli/history_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/command_options.h"
#include "cli/diff_command.h"
#include "cli/map_diff.h"
#include "cli/map_inputs.h"
#include "cli/map_tool_paths.h"
#include "map/map_file.h"
#include "cli/render_command.h"
#include "map/map_history.h"
#include "platform/file_writing.h"
#include "platform/path_text.h"

namespace kelmar {

namespace {

constexpr const char* kUsage[] = {
    "usage: kelmar-history list [MAP.qm]",
    "       kelmar-history show ENTRY [--picture OUT.png]",
    "       kelmar-history diff ENTRY [OTHER]",
    "       kelmar-history restore ENTRY",
    "",
    "The backups (a map file as a save replaced it) and recovery snapshots (edits not",
    "saved yet) the editor keeps in maps/.history/, run from the workspace folder.",
    "",
    "  list [MAP.qm]    entries of every map, or of one, newest first: name, time, kind,",
    "                   entity counts and what differs from the map as it is now",
    "  show ENTRY       the entry's time, kind, counts and differences from the map;",
    "                   --picture OUT.png draws it as kelmar-render does",
    "  diff ENTRY [OTHER]  what changed from the entry to OTHER (an entry or a map file;",
    "                   default: the map now), as kelmar-diff shows it",
    "  restore ENTRY    makes the entry the map again: the map it replaces is first kept",
    "                   as a backup, then replaced in one step, so no restore loses a save",
    "",
    "ENTRY is a file name in maps/.history/ (E1M1.2026-12-12T19-40-05.123Z.backup.qm)",
    "or a path to one.",
    "  -h, --help       this text",
    "  --version        the program's version",
    "",
    "Exit status: 0 done (diff: the same map), 1 diff: different maps, 2 trouble.",
};

const std::vector<OptionSpec> kOptions = {
    {"--picture", nullptr, "a file name"},
    {"--help", "-h", nullptr},
    {"--version", nullptr, nullptr},
};

struct Entry {
  std::string path;  // of the history file
  std::string mapPath;
  HistoryName name;
};

// "maps/.history/E1M1....backup.qm" belongs to "maps/E1M1.qm".
std::optional<Entry> EntryAt(const std::string& given, std::string* error) {
  // A bare name with no slash is looked for in maps/.history/ under the working folder; anything
  // holding a slash is used as given.
  const std::string path = given.find('/') == std::string::npos ? "maps/.history/" + given : given;
  const std::string file = StripDirectory(path);
  const auto name = ParseHistoryFileName(file);
  if (!name) {
    *error = "not a history entry: " + given + " (a name such as E1M1.2026-12-12T19-40-05.123Z.backup.qm)";
    return std::nullopt;
  }
  const std::string folder = path.substr(0, path.size() - file.size());  // ".../.history/"
  // The maps folder is taken as the history folder's parent by cutting the 9 characters of
  // ".history/": "maps/.history/" gives "maps/". A path with no such folder leaves the prefix
  // empty, so the map is named bare.
  std::string maps = folder.size() >= 10 && folder.ends_with(".history/") ? folder.substr(0, folder.size() - 9) : "";
  return Entry{path, maps + name->mapName + ".qm", *name};
}

std::string TimeText(int64_t unixMs) {
  using namespace std::chrono;
  // Flooring to whole days keeps times before the epoch on the right day. ms is then the offset
  // into that day. Example: 90061000 gives 1970-01-02 with ms 3661000, shown as 01:01:01;
  // milliseconds are dropped.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(unixMs)));
  const year_month_day date(day);
  const int64_t ms = unixMs - duration_cast<milliseconds>(day.time_since_epoch()).count();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
  return text;
}

const char* KindText(HistoryKind kind) { return kind == HistoryKind::kBackup ? "backup" : "snapshot"; }

// The maps as they are now, each read once however many entries it has.
class CurrentMaps {
 public:
  // The first request for a path reads and caches it. A failed read is cached as nullopt too, so
  // an unreadable map is not tried again, and its error text is dropped.
  const std::optional<MapInput>& Get(const std::string& path) {
    auto it = maps_.find(path);
    if (it == maps_.end()) {
      std::string ignored;
      it = maps_.emplace(path, ReadMapInput(path, names, &ignored)).first;
      // Empties the stored bytes, so the cache holds only the records that EntrySummary compares.
      if (it->second) FileBytes().swap(it->second->bytes);
    }
    return it->second;
  }
  // One table shared by the current maps and by EntrySummary's reads of entries.
  NameTable names;

 private:
  std::map<std::string, std::optional<MapInput>> maps_;
};

// "tiles 10, sectors 2, things 1; to maps/E1M1.qm: 2 added, 1 changed"
std::string EntrySummary(const Entry& e, CurrentMaps& current, std::string* error) {
  // On a failed read the text is empty and *error is set; callers test the error, not the text.
  const auto entry = ReadMapInput(e.path, current.names, error);
  if (!entry) return {};
  std::string text;
  for (int s = 0; s < kMapSections; ++s)
    text += std::string(s ? ", " : "") + SectionWord(s) + " " + std::to_string(entry->records.section[s].size());
  const auto& now = current.Get(e.mapPath);
  // An unreadable current map is reported inside the summary rather than as an error, so a listing
  // goes on.
  if (!now) return text + "; " + e.mapPath + " cannot be read";
  const auto changes = DiffRecords(entry->records, now->records);
  return text + "; to " + e.mapPath + ": " + SummarizeChanges(CountChanges(changes));
}

int List(const std::vector<std::string>& operands, const LineSink& out, const LineSink& err) {
  // By default this covers every map's entries, with maps in "maps/". A map operand sets the
  // folder, the name filter and the prefix from its path: "maps/E1M1.qm" gives prefix "maps/".
  std::string folder = "maps/.history", mapName, mapsPrefix = "maps/";
  if (operands.size() > 1) {
    const std::string& map = operands[1];
    folder = HistoryFolderOf(map);
    mapName = MapNameOf(map);
    mapsPrefix = map.substr(0, map.size() - StripDirectory(map).size());
  }
  if (!FolderReadable(folder)) {
    err("kelmar-history: no history folder at " + folder + " (run it in the folder holding maps/)");
    return 2;
  }
  std::vector<HistoryEntry> found = ListHistoryEntries(folder, mapName);
  CurrentMaps current;
  // Newest first; the folder's own order decides.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const Entry e{it->path, mapsPrefix + it->name.mapName + ".qm", it->name};
    std::string error;
    std::string summary = EntrySummary(e, current, &error);
    // An entry that cannot be read still gets its line, with the error in place of the summary.
    // list returns 0 regardless.
    if (!error.empty()) summary = error;
    out(StripDirectory(e.path) + "  " + TimeText(e.name.unixMs) + "  " + KindText(e.name.kind) + "  " + summary);
  }
  return 0;
}

}  // namespace

int RunHistoryCommand(const std::vector<std::string>& list, const LineSink& out, const LineSink& err) {
  ParsedOptions opts;
  std::optional<std::string> problem = ParseOptions(list, kOptions, opts);
  const std::string verb = opts.operands.empty() ? "" : opts.operands[0];
  if (!problem && !opts.Has("--help") && !opts.Has("--version")) {
    const size_t n = opts.operands.size();
    if (verb.empty())
      problem = "say what to do: list, show, diff or restore";
    else if (verb == "list" ? n > 2 : verb == "diff" ? n < 2 || n > 3 : (verb == "show" || verb == "restore") ? n != 2 : true)
      problem = verb == "list" || verb == "diff" || verb == "show" || verb == "restore"
                    ? "wrong number of arguments for " + verb
                    : "unknown command " + verb + " (list, show, diff or restore)";
    else if (opts.Has("--picture") && verb != "show")
      problem = "--picture goes with show";
  }
  // When this gives a status, the command ends with it before any file is touched.
  if (const std::optional<int> answer = AnswerBeforeWork("kelmar-history", problem, opts.Has("--help"),
                                                         opts.Has("--version"), kUsage, out, err))
    return *answer;

  if (verb == "list") return List(opts.operands, out, err);

  std::string error;
  // operands[1] exists here, because every verb other than list was required to have at least two
  // operands.
  const auto entry = EntryAt(opts.operands[1], &error);
  if (!entry) {
    err("kelmar-history: " + error);
    return 2;
  }
  if (verb == "show") {
    CurrentMaps current;
    std::string summary = EntrySummary(*entry, current, &error);
    if (!error.empty()) {
      err("kelmar-history: " + error);
      return 2;
    }
    out(StripDirectory(entry->path) + "  " + TimeText(entry->name.unixMs) + "  " + KindText(entry->name.kind) + "  " +
        summary);
    if (const auto picture = opts.Value("--picture")) {
      // Any failure of the render is reported as 2, this command's one trouble status.
      const int status = RunRenderCommand({entry->path, "-o", *picture}, out, err);
      if (status != 0) return 2;
    }
    return 0;
  }
  if (verb == "diff") {
    std::string other = entry->mapPath;
    if (opts.operands.size() == 3) {
      other = opts.operands[2];
      std::string ignored;
      // An OTHER with no slash that parses as a history name is taken from maps/.history/.
      // Anything else, a bare map file name included, goes to the diff as written.
      if (other.find('/') == std::string::npos)
        if (const auto asEntry = EntryAt(other, &ignored)) other = asEntry->path;
    }
    // The diff's status (0 same, 1 different, 2 trouble) is returned unchanged.
    return RunDiffCommand({entry->path, other}, out, err);
  }
  // restore: the entry is read whole first, then the map it replaces kept.
  std::string why;
  // Reading the entry before anything else means an unreadable entry leaves the map untouched.
  const auto bytes = ReadWholeFile(entry->path, kMaxMapFileBytes, &why);
  if (!bytes) {
    err("kelmar-history: cannot read " + entry->path + ": " + why);
    return 2;
  }
  // The view borrows from `bytes`, which lives until return, through the backup and the write.
  const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // The map is kept before it is replaced: finishing the backup at once
  // writes it now (a second name of the file, or its bytes) rather than
  // after the write, so no failure past this point can lose it.
  BackupBeforeSave backup(entry->mapPath, content);
  std::string note;
  // On failure nothing has been written over the map.
  if (!backup.Finish(&error, &note)) {
    err("kelmar-history: nothing restored: the map " + entry->mapPath + " could not be kept first: " + error);
    return 2;
  }
  // A note is informational; the restore goes on.
  if (!note.empty()) err("kelmar-history: " + note);
  if (!WriteFileAtomic(entry->mapPath, content, &error)) {
    err("kelmar-history: " + error);
    return 2;
  }
  out("restored " + entry->mapPath + " from " + StripDirectory(entry->path));
  return 0;
}

}  // namespace kelmar
