// The three-way merge of maps: what two people did to the same base map,
// put together entity by entity, with a result that is always a whole map.
//
// Each section is taken as a sequence of records. Each side's list is lined
// up with the base by content (record_alignment.h), which turns it into
// edits of the base: base records it lacks (deleted) and records it has
// that the base lacks (inserted, each before a base record or at the end).
// The merge keeps the base records neither side deleted and puts in both
// sides' insertions where they stand, ours before theirs at the same spot.
//
// Places: a tile or thing stands at its x, y; a sector covers its area in
// its class (record_area in map_records.h). An edit of theirs is set aside
// when one of ours touches the same place (for sectors: overlaps it in the
// same class), so ours decides there. That is no conflict when both did the
// same there (each of theirs' edits is one of ours and each of ours that
// touches it is one of theirs): both painted the cell alike. Otherwise it is
// a conflict, and the result holds ours at that place.
//
// Hence merge(base, x, base) = x, merge(base, base, y) = y and merge(base, x, x)
// = x, and edits at places the other side left alone are all kept.
#pragma once
#include <cstdint>
#include <vector>

#include "cli/map_records.h"

namespace kelmar {

struct MergeConflict {
  int section = 0;
  MapRecord place;  // theirs' record set aside (for a deletion, the base record)
  // The records at the place in each map, as indexes into its section.
  std::vector<uint32_t> base, ours, theirs;
};

struct MapMerge {
  MapRecords merged;
  std::vector<MergeConflict> conflicts;  // one per place, in list order per section
};

MapMerge MergeRecords(const MapRecords& base, const MapRecords& ours, const MapRecords& theirs);

}  // namespace kelmar
