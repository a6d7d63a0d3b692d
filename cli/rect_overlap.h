// Which of many query rectangles overlap any rectangle of a set, for the
// merge's sector rule (theirs' edit gives way to every overlapping edit of
// ours), in O((n + m) log (n + m)) for n rectangles and m queries, however
// they lie: a hostile pair of maps cannot make it quadratic.
//
// Contract: rectangles are half-open, [left, right) x [top, bottom), each
// at least one unit wide and tall (map areas are whole 16-pixel cells);
// the answer for each query is exactly whether RecordArea::Overlaps holds
// for some rectangle of the set.
#pragma once
#include <cstdint>
#include <vector>

#include "cli/map_records.h"

namespace kelmar {

// For each query, whether it overlaps any of `set`.
std::vector<uint8_t> OverlapsAny(const std::vector<RecordArea>& set, const std::vector<RecordArea>& queries);

}  // namespace kelmar
