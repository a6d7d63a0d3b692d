#include "editor/map_io.h"

#include <optional>
#include <vector>

#include "editor/editor.h"
#include "map/map_file.h"
#include "map/map_history.h"
#include "platform/file_reading.h"
#include "platform/file_writing.h"
#include "platform/log.h"
#include "platform/path_text.h"

namespace kelmar {

std::string MapPath(const Editor& editor) {
  return JoinPath(editor.workDir, MapFileName(editor.episodeNumber, editor.mapNumber));
}

std::string SerializeMap(const Editor& editor) { return SerializeMap(editor, editor.catalogue); }

std::vector<size_t> ReadMapBytes(Editor& editor, const uint8_t* data, size_t size) {
  return ReadMapBytes(editor, editor.catalogue, data, size);
}

std::vector<size_t> ReadMapBytesReaching(Editor& editor, const uint8_t* data, size_t size, const WorldRect& area) {
  return ReadMapBytesReaching(editor, editor.catalogue, data, size, area);
}

bool SaveMap(Editor& editor) {
  const std::string path = MapPath(editor);
  const std::string bytes = SerializeMap(editor);
  // The replaced map is kept first, in a way that takes none of the space
  // the save needs; not being able to keep it never stops the save, which
  // is itself atomic. When the save fails too, the old file is still in
  // place and that is the one thing worth saying.
  BackupBeforeSave backup(path, bytes);
  std::string error;
  bool outOfSpace = false;
  bool saved = WriteFileAtomic(path, bytes, &error, &outOfSpace);
  // Older backups of this map give up their room before the save does.
  size_t freed = 0;
  if (!saved && outOfSpace) {
    if (const size_t removed = backup.MakeRoom(bytes.size())) {
      freed = removed;
      saved = WriteFileAtomic(path, bytes, &error, &outOfSpace);
    }
  }
  if (freed > 0)
    WriteStderrLine("Removed the " + (freed == 1 ? std::string("oldest backup") : std::to_string(freed) + " oldest backups") +
                    " of " + path + " from its history to make room for the save");
  if (!saved) {
    backup.Abandon();
    WriteStderrLine("Map not saved: " + error + "; the file on disk is unchanged");
    return false;
  }
  std::string backupError, pruneNote;
  if (!backup.Finish(&backupError, &pruneNote))
    WriteStderrLine("Saved " + path + ", but no backup of the replaced file was kept: " + backupError);
  if (!pruneNote.empty()) WriteStderrLine(pruneNote);
  RemoveSnapshotsHeldBy(path, bytes);
  editor.diskBase = ContentHashText(bytes);
  if (editor.mapFiles != nullptr) editor.mapFiles->AfterSave(editor, bytes);
  return true;
}

bool LoadMap(Editor& editor) {
  const std::string path = MapPath(editor);
  // Read before clearing: a missing file must not wipe the map in memory.
  std::string error;
  const std::optional<FileBytes> bytes = ReadWholeFile(path, kMaxMapFileBytes, &error);
  if (!bytes) {
    WriteStderrLine("Cannot read the map " + path + ": " + error + "; the map in memory is kept");
    return false;
  }
  if (editor.mapFiles != nullptr) editor.mapFiles->BeforeLoad(editor);
  const std::vector<size_t> uses = ReadMapBytes(editor, bytes->data(), bytes->size());
  editor.diskBase = ContentHashText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!editor.unresolvedNames.empty())
    WriteStderrLine("The map " + path + " names textures that textures/ lacks: " +
                    DescribeUnresolvedNames(editor.unresolvedNames, uses) +
                    "; they draw as the first texture and keep their names when saved");
  return true;
}

}  // namespace kelmar
