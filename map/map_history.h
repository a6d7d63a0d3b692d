// The history folder beside the maps: backups of map files a save replaced
// and recovery snapshots of unsaved edits, as ordinary map files in
// maps/.history/, named
//   <map>.<UTC time stamp>.<sequence>.<kind>.qm            backups
//   <map>.<UTC time stamp>.<sequence>.from-<base>.snapshot.qm
// e.g. "E1M1.2026-12-12T19-40-05.123Z.42.backup.qm". The sequence number
// grows by one with every file written into the folder, whatever its map,
// and alone orders the entries: the time stamp is for people and is never
// trusted (a clock set back, or a name stamped in year 9999, changes no
// order and no name). A snapshot's base says what its edits started from:
// "new" for a map never loaded or saved in that run, else ContentHash of the
// bytes last loaded or saved, as 16 hex digits. Names without a sequence
// (written before there were any) stay valid: they count as sequence 0 and
// sort before every newer entry, by time among themselves.
//
// Kept: per map and kind, the newest kHistoryKept entries within
// kHistoryBytesKept bytes (the newest one always). Every file in the folder
// is distinct: bytes already kept as a backup are never kept again.
// Nothing here ever writes, moves or removes a file outside that folder, and
// nothing is written into, or removed from, a folder that is a symbolic link
// (it could lead anywhere, to files this program never wrote).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmar {

enum class HistoryKind { kBackup, kSnapshot };

inline constexpr size_t kHistoryKept = 20;
inline constexpr uint64_t kHistoryBytesKept = uint64_t{256} << 20;
// The base of a snapshot whose edits started from an empty map.
inline constexpr std::string_view kNewMapBase = "new";

// "maps/E1M1.qm" -> "maps/.history"; "E1M1.qm" -> ".history".
std::string HistoryFolderOf(const std::string& mapPath);
// "maps/E1M1.qm" -> "E1M1".
std::string MapNameOf(const std::string& mapPath);

// A 64-bit hash of map bytes, and its 16 lower-case hex digits: how a
// snapshot names the content its edits started from.
uint64_t ContentHash(std::string_view bytes);
std::string ContentHashText(std::string_view bytes);

// A history file name taken apart.
struct HistoryName {
  std::string mapName;
  int64_t unixMs = 0;     // when it was written, by the writer's clock
  uint64_t sequence = 0;  // 0: a name from before sequence numbers
  HistoryKind kind = HistoryKind::kBackup;
  std::string base;       // snapshots: kNewMapBase or 16 hex digits; "" unknown
};
std::string HistoryFileName(const HistoryName& name);
// nullopt for any name that is not a history file.
std::optional<HistoryName> ParseHistoryFileName(std::string_view fileName);
// Oldest first: by sequence, then (names without one) by time, then by name.
bool HistoryOlder(const HistoryName& a, std::string_view aFile, const HistoryName& b, std::string_view bFile);

struct HistoryEntry {
  std::string path;
  HistoryName name;
};
// Every history file in `folder`, oldest first (HistoryOlder); with a map
// name, only that map's. Empty when the folder is missing or a link.
std::vector<HistoryEntry> ListHistoryEntries(const std::string& folder, std::string_view mapName = {});
// Paths of the history files of one map and kind, oldest first.
std::vector<std::string> ListHistory(const std::string& folder, std::string_view mapName, HistoryKind kind);

// Why the history folder cannot be used (it is a symbolic link), or nullopt.
std::optional<std::string> HistoryFolderRefusal(const std::string& folder);

// What writing into the history did besides the file itself.
struct HistoryWrite {
  std::string path;  // the file written
  // One line when entries were removed to stay within kHistoryBytesKept;
  // empty otherwise (removing the oldest past kHistoryKept is routine).
  std::string pruneNote;
};

// Writes `bytes` as the newest history file of the map at `mapPath` (temp
// file + link into a name nobody has, so no partial file ever has a final
// name and no other writer's file is replaced), then prunes that map and
// kind. `base` is a snapshot's base. nullopt with the problem in *error.
// A failure to remove old files is not a failure of the write.
std::optional<HistoryWrite> WriteHistoryFile(const std::string& mapPath, std::string_view bytes, HistoryKind kind,
                                             std::string* error, std::string_view base = {});

// A save in two halves around the write of the map, so that keeping the old
// file never costs the save its space: Prepare gives the file about to be
// replaced a second name in the history (a hard link: nothing copied, no
// space used), or, where links are not possible, reads its bytes. Nothing
// is done when the file is missing, holds `newBytes` already, or its bytes
// are kept in the history already. Then the caller writes the map, and:
// - after a save that found no room, MakeRoom frees what older backups of
//   the map hold, one at a time, for another try;
// - after a failed save, Abandon takes the second name away again;
// - after a successful one, Finish writes the read bytes if that was the
//   way, and prunes. False, with the reason in *error, when a backup was
//   needed and could not be kept; *pruneNote as for HistoryWrite.
class BackupBeforeSave {
 public:
  BackupBeforeSave(const std::string& mapPath, std::string_view newBytes);
  // When the disk had no room for a save of `needed` bytes: if removing
  // the oldest backups of the map (never the one this save made) gives that
  // room, removes as few as do and returns how many; otherwise (the disk is
  // full of other things, or says full while it has room) removes nothing
  // and returns 0. The map comes first, but no backup goes in vain.
  size_t MakeRoom(uint64_t needed);
  void Abandon();
  bool Finish(std::string* error, std::string* pruneNote);

 private:
  std::string mapPath_;
  std::string linked_;               // the backup name given, if any
  std::optional<std::string> bytes_;  // read for writing after the save
  std::string error_;                 // why no backup could be prepared
};

// After the map at `mapPath` was saved holding `savedBytes`: removes the
// snapshots of that map whose content the file now holds. Other snapshots
// (another editor's edits, older versions) stay.
void RemoveSnapshotsHeldBy(const std::string& mapPath, std::string_view savedBytes);

// Start-up: snapshots in <mapsFolder>/.history whose content no map file
// holds, how many, and the newest with what it says about its map file.
struct UnsavedSnapshots {
  std::string newest;  // path
  size_t count = 0;
  std::string mapPath;  // the map file the newest belongs to
  enum class Map { kMissing, kIsTheBase, kNotTheBase, kBaseUnknown } map = Map::kBaseUnknown;
  bool fromNewMap = false;  // the newest started from an empty map
};
std::optional<UnsavedSnapshots> FindUnsavedSnapshots(const std::string& mapsFolder);

}  // namespace kelmar
