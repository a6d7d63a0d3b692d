// Two maps from any bytes: the records stand for what the editor loads, the
// diff finds no change exactly when both load to the same lists, and every
// change points at records that exist.
#include <cstddef>
#include <cstdint>

#include "cli/map_diff.h"
#include "fuzz/map_pieces.h"

using namespace kelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> pieces = MapPieces(data, size, 2);
  NameTable names;
  const MapRecords a = PieceRecords(pieces[0], names);
  const MapRecords b = PieceRecords(pieces[1], names);
  Require(WriteMapRecords(a, names) == EditorSaves(pieces[0]), "records differ from what the editor loads");
  const std::vector<MapChange> changes = DiffRecords(a, b);
  Require(changes.empty() == (EditorSaves(pieces[0]) == EditorSaves(pieces[1])), "diff and the editor disagree");
  Require(DiffRecords(a, a).empty(), "a map differs from itself");
  for (const MapChange& c : changes) {
    const bool hasBefore = c.kind != ChangeKind::kAdded, hasAfter = c.kind != ChangeKind::kRemoved;
    Require(hasBefore == (c.before >= 0) && hasAfter == (c.after >= 0), "a change with the wrong sides");
    Require(c.before < static_cast<int64_t>(a.section[c.section].size()) &&
                c.after < static_cast<int64_t>(b.section[c.section].size()),
            "a change past the end of a list");
  }
  return 0;
}
