// The history folder beside the maps: backups of map files a save replaced
// and recovery snapshots of unsaved edits, as ordinary map files in
// maps/.history/, named <map>.<UTC time stamp>.<kind>.qm, e.g.
// "E1M1.2026-12-12T19-40-05.123Z.backup.qm". Names sort by time within a
// map and kind; the newest kHistoryKept of each are kept. Nothing here ever
// writes, moves or removes a file outside that folder.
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

// "maps/E1M1.qm" -> "maps/.history"; "E1M1.qm" -> ".history".
std::string HistoryFolderOf(const std::string& mapPath);
// "maps/E1M1.qm" -> "E1M1".
std::string MapNameOf(const std::string& mapPath);

// "E1M1", 2026-12-12 19:40:05.123 UTC, kBackup -> "E1M1.2026-12-12T19-40-05.123Z.backup.qm".
std::string HistoryFileName(std::string_view mapName, int64_t unixMs, HistoryKind kind);

// A history file name taken apart; nullopt for any other name.
struct HistoryName {
  std::string mapName;
  int64_t unixMs = 0;
  HistoryKind kind = HistoryKind::kBackup;
};
std::optional<HistoryName> ParseHistoryFileName(std::string_view fileName);

// Paths of the history files of one map and kind, oldest first.
std::vector<std::string> ListHistory(const std::string& folder, std::string_view mapName, HistoryKind kind);

// Writes `bytes` as the newest history file of the map at `mapPath` (temp
// file + rename, so no partial file ever has a final name), then removes
// all but the newest kHistoryKept of that map and kind. Returns the path
// written, or nullopt with the problem in *error. A failure to remove old
// files is not a failure of the write.
std::optional<std::string> WriteHistoryFile(const std::string& mapPath, std::string_view bytes, HistoryKind kind,
                                            std::string* error);

// Before a save replaces the file at `mapPath` with `newBytes`: keeps the
// file's current content as a backup when it differs. A missing file needs
// no backup. False, with the reason in *error, when a backup was needed and
// could not be kept; the save goes ahead either way.
bool KeepBackupBeforeSave(const std::string& mapPath, std::string_view newBytes, std::string* error);

// Removes the recovery snapshots of the map at `mapPath` (after it was
// saved); problems are ignored: a snapshot older than its map is harmless.
void RemoveSnapshots(const std::string& mapPath);

// The newest snapshot in <mapsFolder>/.history that is newer than the map
// it belongs to (or whose map is gone), and how many such snapshots there are.
struct UnsavedSnapshots {
  std::string newest;  // path
  size_t count = 0;
};
std::optional<UnsavedSnapshots> FindUnsavedSnapshots(const std::string& mapsFolder);

}  // namespace kelmar
