// Lines up two sequences of map records by content: which record of the
// first is the same entity as which of the second, order kept. The answer
// is a common subsequence, long but not always the longest: the common
// start and end are matched, then records that occur once on each side
// anchor the rest (the longest increasing run of them), and the short
// stretches between anchors are matched exactly. Cost grows with the
// records, not with their square, so two maps of a million entities line
// up in well under a second; a long stretch with no record unique on both
// sides is left unmatched.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "cli/map_records.h"

namespace kelmar {

// Pairs (index in a, index in b) of records that are the same entity, both
// indexes increasing.
using RecordPairs = std::vector<std::pair<uint32_t, uint32_t>>;
RecordPairs AlignRecords(const std::vector<MapRecord>& a, const std::vector<MapRecord>& b);

}  // namespace kelmar
