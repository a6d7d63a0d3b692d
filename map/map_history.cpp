#include "map/map_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "platform/files.h"
#include "platform/wall_clock.h"

namespace kelmar {

namespace {

constexpr std::string_view kMapExtension = ".qm";
constexpr std::string_view kBackupSuffix = ".backup.qm";
constexpr std::string_view kSnapshotSuffix = ".snapshot.qm";
// "2026-12-12T19-40-05.123Z"
constexpr size_t kStampLength = 24;
// Stamps keep four-digit years so that names sort by time.
constexpr int64_t kFirstStampMs = 0;                // 1970-01-01
constexpr int64_t kLastStampMs = 253402300799999;   // 9999-12-31 23:59:59.999

std::string_view SuffixOf(HistoryKind kind) { return kind == HistoryKind::kBackup ? kBackupSuffix : kSnapshotSuffix; }

std::string FormatStamp(int64_t unixMs) {
  using namespace std::chrono;
  unixMs = std::clamp(unixMs, kFirstStampMs, kLastStampMs);
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(unixMs)));
  const year_month_day date(day);
  const int64_t msOfDay = unixMs - duration_cast<milliseconds>(day.time_since_epoch()).count();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d-%02d-%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(msOfDay / 3600000), static_cast<int>(msOfDay / 60000 % 60),
                static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000));
  return text;
}

std::optional<int64_t> ParseStamp(std::string_view text) {
  if (text.size() != kStampLength) return std::nullopt;
  // Digits where digits belong, then a round trip: "02-30" or "25-00" fail it.
  constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd.dddZ";
  for (size_t i = 0; i < kStampLength; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  using namespace std::chrono;
  const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                            day(static_cast<unsigned>(number(8, 2)))};
  if (!date.ok()) return std::nullopt;
  const int64_t ms = duration_cast<milliseconds>(sys_days(date).time_since_epoch()).count() +
                     int64_t{number(11, 2)} * 3600000 + int64_t{number(14, 2)} * 60000 +
                     int64_t{number(17, 2)} * 1000 + number(20, 3);
  if (FormatStamp(ms) != text) return std::nullopt;
  return ms;
}

struct Entry {
  int64_t unixMs;
  std::string fileName;
};

// History files of one map and kind, oldest first.
std::vector<Entry> Entries(const std::string& folder, std::string_view mapName, HistoryKind kind) {
  std::vector<Entry> entries;
  const auto names = ListFolder(folder);
  if (!names) return entries;
  for (const std::string& name : *names) {
    const auto parsed = ParseHistoryFileName(name);
    if (parsed && parsed->kind == kind && parsed->mapName == mapName) entries.push_back({parsed->unixMs, name});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return std::tie(a.unixMs, a.fileName) < std::tie(b.unixMs, b.fileName); });
  return entries;
}

}  // namespace

std::string HistoryFolderOf(const std::string& mapPath) {
  const size_t slash = mapPath.rfind('/');
  if (slash == std::string::npos) return ".history";
  return mapPath.substr(0, slash + 1) + ".history";
}

std::string MapNameOf(const std::string& mapPath) {
  std::string name = StripDirectory(mapPath);
  if (name.size() > kMapExtension.size() && name.ends_with(kMapExtension)) name.resize(name.size() - kMapExtension.size());
  return name;
}

std::string HistoryFileName(std::string_view mapName, int64_t unixMs, HistoryKind kind) {
  return std::string(mapName) + "." + FormatStamp(unixMs) + std::string(SuffixOf(kind));
}

std::optional<HistoryName> ParseHistoryFileName(std::string_view fileName) {
  HistoryName parsed;
  if (fileName.ends_with(kBackupSuffix)) {
    parsed.kind = HistoryKind::kBackup;
    fileName.remove_suffix(kBackupSuffix.size());
  } else if (fileName.ends_with(kSnapshotSuffix)) {
    parsed.kind = HistoryKind::kSnapshot;
    fileName.remove_suffix(kSnapshotSuffix.size());
  } else {
    return std::nullopt;
  }
  // "<map>.<stamp>" with a map name of at least one character.
  if (fileName.size() < kStampLength + 2 || fileName[fileName.size() - kStampLength - 1] != '.') return std::nullopt;
  const auto ms = ParseStamp(fileName.substr(fileName.size() - kStampLength));
  if (!ms) return std::nullopt;
  parsed.unixMs = *ms;
  parsed.mapName = std::string(fileName.substr(0, fileName.size() - kStampLength - 1));
  return parsed;
}

std::vector<std::string> ListHistory(const std::string& folder, std::string_view mapName, HistoryKind kind) {
  std::vector<std::string> paths;
  for (const Entry& entry : Entries(folder, mapName, kind)) paths.push_back(JoinPath(folder, entry.fileName));
  return paths;
}

std::optional<std::string> WriteHistoryFile(const std::string& mapPath, std::string_view bytes, HistoryKind kind,
                                            std::string* error) {
  const std::string folder = HistoryFolderOf(mapPath);
  const std::string mapName = MapNameOf(mapPath);
  // The newest name must sort last even when the clock stepped back or two
  // files come within one millisecond.
  int64_t stamp = WallClockMs();
  std::vector<Entry> entries = Entries(folder, mapName, kind);
  if (!entries.empty()) stamp = std::max(stamp, entries.back().unixMs + 1);
  const std::string path = JoinPath(folder, HistoryFileName(mapName, stamp, kind));
  // maps/ itself may not exist yet: edits of a map never saved.
  if (!CreateFolders(folder, error) || !WriteFileAtomic(path, bytes, error)) return std::nullopt;

  entries.push_back({stamp, StripDirectory(path)});
  if (entries.size() > kHistoryKept) {
    for (size_t i = 0; i < entries.size() - kHistoryKept; ++i) RemoveFile(JoinPath(folder, entries[i].fileName));
  }
  return path;
}

bool KeepBackupBeforeSave(const std::string& mapPath, std::string_view newBytes, std::string* error) {
  const auto status = StatFile(mapPath);
  // Nothing there yet, or something that is not a map file (the save itself
  // refuses to replace a folder or a device).
  if (!status || !status->regular) return true;
  // Compared in place first: saving the same bytes again (the common case
  // of pressing save twice) then reads the file once and copies nothing.
  const std::optional<bool> same = FileHolds(mapPath, newBytes);
  if (same && *same) return true;
  const auto old = same ? ReadWholeFile(mapPath) : std::nullopt;
  if (!old) {
    if (error != nullptr) *error = "cannot read " + mapPath;
    return false;
  }
  const std::string_view oldBytes(reinterpret_cast<const char*>(old->data()), old->size());
  if (oldBytes == newBytes) return true;  // changed back meanwhile
  return WriteHistoryFile(mapPath, oldBytes, HistoryKind::kBackup, error).has_value();
}

void RemoveSnapshots(const std::string& mapPath) {
  for (const std::string& path : ListHistory(HistoryFolderOf(mapPath), MapNameOf(mapPath), HistoryKind::kSnapshot))
    RemoveFile(path);
}

std::optional<UnsavedSnapshots> FindUnsavedSnapshots(const std::string& mapsFolder) {
  const std::string folder = JoinPath(mapsFolder, ".history");
  const auto names = ListFolder(folder);
  if (!names) return std::nullopt;
  UnsavedSnapshots found;
  int64_t newestMs = 0;
  std::map<std::string, std::optional<FileStatus>> maps;  // each map looked at once
  for (const std::string& name : *names) {
    const auto parsed = ParseHistoryFileName(name);
    if (!parsed || parsed->kind != HistoryKind::kSnapshot) continue;
    auto [it, added] = maps.try_emplace(parsed->mapName);
    if (added) it->second = StatFile(JoinPath(mapsFolder, parsed->mapName + std::string(kMapExtension)));
    const std::optional<FileStatus>& map = it->second;
    if (map && map->modifiedMs >= parsed->unixMs) continue;  // saved since
    ++found.count;
    if (found.newest.empty() || parsed->unixMs > newestMs || (parsed->unixMs == newestMs && name > StripDirectory(found.newest))) {
      newestMs = parsed->unixMs;
      found.newest = JoinPath(folder, name);
    }
  }
  if (found.count == 0) return std::nullopt;
  return found;
}

}  // namespace kelmar
