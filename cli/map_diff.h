// What changed between two maps, entity by entity, section by section.
//
// The records of each section are lined up by content (record_alignment.h);
// what is left over is sorted into:
// - moved: the same entity on both sides, only its place in drawing order
//   differs;
// - changed: an entity at the same place (a tile or thing at the same x, y;
//   a sector with the same corners and class) whose other fields differ —
//   painting over a cell, which the editor does by removing the old tile and
//   appending the new one, reads as one change;
// - removed and added: the rest.
// Two maps with no change load to the same lists.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/map_records.h"

namespace kelmar {

enum class ChangeKind : uint8_t { kAdded, kRemoved, kChanged, kMoved };
inline constexpr int kChangeKinds = 4;
const char* ChangeWord(ChangeKind kind);  // "added", "removed", "changed", "moved"

struct MapChange {
  ChangeKind kind = ChangeKind::kAdded;
  int section = 0;
  int64_t before = -1;  // index of the record in the old map's section, -1 for added
  int64_t after = -1;   // index in the new map's section, -1 for removed
};

// The changes in list order per section (by where they stand in the new
// map; a removed record where it stood).
std::vector<MapChange> DiffRecords(const MapRecords& before, const MapRecords& after);

// Labels of the layout fields that differ between two records of a section,
// in field order ("texture", "flag").
std::vector<std::string> ChangedFields(const MapRecord& a, const MapRecord& b, int section);

// Counts per section and kind.
using ChangeCounts = std::array<std::array<size_t, kChangeKinds>, kMapSections>;
ChangeCounts CountChanges(const std::vector<MapChange>& changes);
// "2 added, 1 changed" over all sections; "no change" when empty.
std::string SummarizeChanges(const ChangeCounts& counts);

}  // namespace kelmar
