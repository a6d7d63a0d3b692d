#include "map/map_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/file_reading.h"
#include "platform/file_writing.h"
#include "platform/path_text.h"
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

constexpr std::string_view kBasePrefix = "from-";
// Tries for a free name when other writers take the ones counted out.
constexpr int kNameTries = 64;
// Sequence numbers have at most 19 digits, so every one fits in 64 bits.
constexpr uint64_t kLastSequence = 9999999999999999999ull;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsBase(std::string_view text) {
  if (text == kNewMapBase) return true;
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Cuts ".<part>" off the end of `text` when `accept` takes the part.
template <class Accept>
std::optional<std::string_view> CutLastPart(std::string_view& text, Accept accept) {
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view part = text.substr(dot + 1);
  if (!accept(part)) return std::nullopt;
  text = text.substr(0, dot);
  return part;
}

uint64_t NextSequence(const std::vector<HistoryEntry>& all) {
  uint64_t last = 0;
  for (const HistoryEntry& entry : all) last = std::max(last, entry.name.sequence);
  return last + 1;
}

std::string KindName(HistoryKind kind) { return kind == HistoryKind::kBackup ? "backup" : "snapshot"; }

std::string Plural(size_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Removes the oldest entries of one map and kind beyond kHistoryKept or
// beyond kHistoryBytesKept (the newest always stays). Returns the note for
// removals the byte bound made.
std::string Prune(const std::string& folder, const std::string& mapName, HistoryKind kind) {
  if (HistoryFolderRefusal(folder)) return {};
  std::vector<HistoryEntry> entries;
  for (HistoryEntry& entry : ListHistoryEntries(folder, mapName))
    if (entry.name.kind == kind) entries.push_back(std::move(entry));
  // The newest ones are kept up to the first that does not fit; everything
  // older goes, so what stays is always an unbroken run of versions.
  uint64_t bytes = 0;
  size_t kept = 0, removedForBytes = 0;
  bool full = false;
  for (size_t i = entries.size(); i-- > 0;) {
    const auto status = StatFile(entries[i].path);
    const uint64_t size = status ? status->size : 0;
    const bool withinCount = kept < kHistoryKept;
    if (!full && (kept == 0 || (withinCount && bytes + size <= kHistoryBytesKept))) {
      bytes += size;
      ++kept;
      continue;
    }
    full = true;
    if (RemoveFile(entries[i].path) && withinCount) ++removedForBytes;
  }
  if (removedForBytes == 0) return {};
  return "Removed " + Plural(removedForBytes, "older " + KindName(kind)) + " of " + mapName + " from " + folder +
         " to keep them within " + std::to_string(kHistoryBytesKept >> 20) + " MiB";
}

// Places `bytes`, or a link to the file at `linkFrom`, under the next free
// history name of the map. The path, or nullopt with *error set; *linkFailed
// tells a file system that refused the link apart from other failures.
std::optional<std::string> PlaceNewEntry(const std::string& mapPath, HistoryKind kind, std::string_view base,
                                         std::string_view bytes, const std::string* linkFrom, std::string* error,
                                         bool* linkFailed = nullptr) {
  const std::string folder = HistoryFolderOf(mapPath);
  if (auto refusal = HistoryFolderRefusal(folder)) {
    if (error != nullptr) *error = *refusal;
    return std::nullopt;
  }
  // maps/ itself may not exist yet: edits of a map never saved.
  if (!CreateFolders(folder, error)) return std::nullopt;
  HistoryName name;
  name.mapName = MapNameOf(mapPath);
  name.kind = kind;
  name.base = std::string(base);
  name.unixMs = WallClockMs();
  name.sequence = NextSequence(ListHistoryEntries(folder));
  for (int attempt = 0; attempt < kNameTries && name.sequence <= kLastSequence; ++attempt, ++name.sequence) {
    const std::string path = JoinPath(folder, HistoryFileName(name));
    const NewFileResult result =
        linkFrom != nullptr ? LinkNewName(*linkFrom, path, error) : WriteNewFile(path, bytes, error);
    if (result == NewFileResult::kWritten) return path;
    if (result == NewFileResult::kFailed) {
      if (linkFailed != nullptr) *linkFailed = linkFrom != nullptr;
      return std::nullopt;
    }
  }
  // Only a planted name with the last sequence number gets here that way.
  if (error != nullptr) *error = "cannot write into " + folder + ": no free history name after " +
                                 std::to_string(kNameTries) + " tries";
  return std::nullopt;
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

uint64_t ContentHash(std::string_view bytes) {
  // Eight bytes a step: a 200 MB map hashes in a fraction of a second.
  uint64_t hash = 0x6a09e667f3bcc909ull ^ bytes.size();
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 29;
  };
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    mix(word);
  }
  uint64_t tail = 0;
  for (size_t i = 0; at + i < bytes.size(); ++i) tail |= uint64_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  mix(tail);
  mix(hash >> 17);
  return hash;
}

std::string ContentHashText(std::string_view bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(ContentHash(bytes)));
  return text;
}

std::string HistoryFileName(const HistoryName& name) {
  std::string text = name.mapName + "." + FormatStamp(name.unixMs);
  if (name.sequence != 0) text += "." + std::to_string(name.sequence);
  if (name.kind == HistoryKind::kSnapshot && !name.base.empty()) text += "." + std::string(kBasePrefix) + name.base;
  return text + std::string(SuffixOf(name.kind));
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
  if (parsed.kind == HistoryKind::kSnapshot) {
    if (auto base = CutLastPart(fileName, [](std::string_view part) {
          return part.starts_with(kBasePrefix) && IsBase(part.substr(kBasePrefix.size()));
        }))
      parsed.base = std::string(base->substr(kBasePrefix.size()));
  }
  // Up to 19 digits: always within 64 bits.
  if (auto sequence = CutLastPart(fileName, [](std::string_view part) {
        return AllDigits(part) && part.size() <= 19 && part[0] != '0';
      })) {
    for (char c : *sequence) parsed.sequence = parsed.sequence * 10 + static_cast<uint64_t>(c - '0');
  }
  // "<map>.<stamp>" with a map name of at least one character.
  if (fileName.size() < kStampLength + 2 || fileName[fileName.size() - kStampLength - 1] != '.') return std::nullopt;
  const auto ms = ParseStamp(fileName.substr(fileName.size() - kStampLength));
  if (!ms) return std::nullopt;
  parsed.unixMs = *ms;
  parsed.mapName = std::string(fileName.substr(0, fileName.size() - kStampLength - 1));
  return parsed;
}

bool HistoryOlder(const HistoryName& a, std::string_view aFile, const HistoryName& b, std::string_view bFile) {
  if (a.sequence != b.sequence) return a.sequence < b.sequence;
  if (a.unixMs != b.unixMs) return a.unixMs < b.unixMs;
  return aFile < bFile;
}

std::vector<HistoryEntry> ListHistoryEntries(const std::string& folder, std::string_view mapName) {
  std::vector<HistoryEntry> entries;
  if (HistoryFolderRefusal(folder)) return entries;
  const auto names = ListFolder(folder);
  if (!names) return entries;
  for (const std::string& file : *names) {
    auto parsed = ParseHistoryFileName(file);
    if (parsed && (mapName.empty() || parsed->mapName == mapName))
      entries.push_back({JoinPath(folder, file), std::move(*parsed)});
  }
  std::sort(entries.begin(), entries.end(), [](const HistoryEntry& a, const HistoryEntry& b) {
    return HistoryOlder(a.name, a.path, b.name, b.path);
  });
  return entries;
}

std::vector<std::string> ListHistory(const std::string& folder, std::string_view mapName, HistoryKind kind) {
  std::vector<std::string> paths;
  for (const HistoryEntry& entry : ListHistoryEntries(folder, mapName))
    if (entry.name.kind == kind) paths.push_back(entry.path);
  return paths;
}

std::optional<std::string> HistoryFolderRefusal(const std::string& folder) {
  if (!IsSymbolicLink(folder)) return std::nullopt;
  return folder + " is a symbolic link; no backups or snapshots are kept there";
}

std::optional<HistoryWrite> WriteHistoryFile(const std::string& mapPath, std::string_view bytes, HistoryKind kind,
                                             std::string* error, std::string_view base) {
  const auto path = PlaceNewEntry(mapPath, kind, base, bytes, nullptr, error);
  if (!path) return std::nullopt;
  return HistoryWrite{*path, Prune(HistoryFolderOf(mapPath), MapNameOf(mapPath), kind)};
}

BackupBeforeSave::BackupBeforeSave(const std::string& mapPath, std::string_view newBytes) : mapPath_(mapPath) {
  const auto status = StatFile(mapPath);
  // Nothing there yet, or something that is not a map file (the save itself
  // refuses to replace a folder or a device).
  if (!status || !status->regular) return;
  // Compared in place: saving the same bytes again (the common case of
  // pressing save twice) reads the file once and copies nothing.
  const std::optional<bool> same = FileHolds(mapPath, newBytes);
  if (same && *same) return;
  if (!same) {
    error_ = "cannot read " + mapPath;
    return;
  }
  const std::string folder = HistoryFolderOf(mapPath);
  if (auto refusal = HistoryFolderRefusal(folder)) {
    error_ = *refusal;
    return;
  }
  // Bytes kept already (a save that failed after keeping them, or a map
  // changed back to an older version) are not kept twice.
  for (const HistoryEntry& entry : ListHistoryEntries(folder, MapNameOf(mapPath))) {
    if (entry.name.kind != HistoryKind::kBackup) continue;
    const auto kept = StatFile(entry.path);
    if (kept && kept->size == status->size && FilesEqual(entry.path, mapPath).value_or(false)) return;
  }
  bool linkFailed = false;
  if (auto linked = PlaceNewEntry(mapPath, HistoryKind::kBackup, {}, {}, &mapPath, &error_, &linkFailed)) {
    linked_ = *linked;
    return;
  }
  if (!linkFailed) return;
  // No hard links here: the bytes are read now and written once the save
  // has its space.
  const auto old = ReadWholeFile(mapPath, size_t(1) << 30, &error_);
  if (!old) {
    error_ = "cannot read " + mapPath + ": " + error_;
    return;
  }
  error_.clear();
  bytes_.emplace(reinterpret_cast<const char*>(old->data()), old->size());
}

size_t BackupBeforeSave::MakeRoom(uint64_t needed) {
  // Room for the file system's own blocks besides the content.
  needed += needed / 64 + 4 * 1024;
  const auto available = AvailableBytes(HistoryFolderOf(mapPath_));
  if (!available || *available >= needed) return 0;
  std::vector<std::pair<std::string, uint64_t>> oldest;
  uint64_t reclaimable = 0;
  for (const std::string& path : ListHistory(HistoryFolderOf(mapPath_), MapNameOf(mapPath_), HistoryKind::kBackup)) {
    if (path == linked_) continue;
    const auto status = StatFile(path);
    if (!status) continue;
    oldest.emplace_back(path, status->size);
    reclaimable += status->size;
  }
  if (*available + reclaimable < needed) return 0;
  size_t removed = 0;
  uint64_t freed = 0;
  for (const auto& [path, size] : oldest) {
    if (*available + freed >= needed) break;
    if (!RemoveFile(path)) break;
    freed += size;
    ++removed;
  }
  return removed;
}

void BackupBeforeSave::Abandon() {
  if (!linked_.empty()) RemoveFile(linked_);
  linked_.clear();
  bytes_.reset();
}

bool BackupBeforeSave::Finish(std::string* error, std::string* pruneNote) {
  const std::string folder = HistoryFolderOf(mapPath_);
  std::string note;
  if (!linked_.empty()) {
    note = Prune(folder, MapNameOf(mapPath_), HistoryKind::kBackup);
  } else if (bytes_) {
    auto written = WriteHistoryFile(mapPath_, *bytes_, HistoryKind::kBackup, &error_);
    bytes_.reset();
    if (written) note = written->pruneNote;
  }
  if (pruneNote != nullptr) *pruneNote = note;
  if (error_.empty()) return true;
  if (error != nullptr) *error = error_;
  return false;
}

void RemoveSnapshotsHeldBy(const std::string& mapPath, std::string_view savedBytes) {
  for (const std::string& path : ListHistory(HistoryFolderOf(mapPath), MapNameOf(mapPath), HistoryKind::kSnapshot))
    if (FileHolds(path, savedBytes).value_or(false)) RemoveFile(path);
}

std::optional<UnsavedSnapshots> FindUnsavedSnapshots(const std::string& mapsFolder) {
  const std::string folder = JoinPath(mapsFolder, ".history");
  UnsavedSnapshots found;
  const HistoryEntry* newest = nullptr;
  const std::vector<HistoryEntry> entries = ListHistoryEntries(folder);
  for (const HistoryEntry& entry : entries) {
    if (entry.name.kind != HistoryKind::kSnapshot) continue;
    // A folder or a device under a snapshot's name is nothing to restore.
    const auto status = StatFile(entry.path);
    if (!status || !status->regular) continue;
    const std::string map = JoinPath(mapsFolder, entry.name.mapName + std::string(kMapExtension));
    // What the snapshot holds is compared, not times: clocks differ and
    // files get copied.
    if (FilesEqual(entry.path, map).value_or(false)) continue;
    ++found.count;
    newest = &entry;  // entries come oldest first
  }
  if (newest == nullptr) return std::nullopt;
  found.newest = newest->path;
  found.mapPath = JoinPath(mapsFolder, newest->name.mapName + std::string(kMapExtension));
  found.fromNewMap = newest->name.base == kNewMapBase;
  const auto status = StatFile(found.mapPath);
  if (!status) {
    found.map = UnsavedSnapshots::Map::kMissing;
  } else if (newest->name.base.empty()) {
    found.map = UnsavedSnapshots::Map::kBaseUnknown;
  } else if (found.fromNewMap) {
    found.map = UnsavedSnapshots::Map::kNotTheBase;
  } else {
    const auto bytes = ReadWholeFile(found.mapPath);
    const bool same = bytes && ContentHashText(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                bytes->size())) == newest->name.base;
    found.map = same ? UnsavedSnapshots::Map::kIsTheBase : UnsavedSnapshots::Map::kNotTheBase;
  }
  return found;
}

}  // namespace kelmar
