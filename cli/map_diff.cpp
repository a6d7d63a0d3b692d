/*
 * Computes the changes between two maps' records, section by section. AlignRecords first matches
 * the unchanged records. PairUp then pairs the leftovers, first as moved (equal by RecordHash and
 * SameAs), then as changed (same place by PlaceHash and SamePlace). What is still left is added or
 * removed, and each section's changes are sorted into new-map order. CountChanges and
 * SummarizeChanges turn a change list into per-section counts and one summary line.
 */
#include "cli/map_diff.h"

#include <algorithm>

#include "cli/record_alignment.h"

namespace kelmar {

const char* ChangeWord(ChangeKind kind) {
  static constexpr const char* kWords[kChangeKinds] = {"added", "removed", "changed", "moved"};
  // ChangeKind indexes this table, so its order must match the enum's.
  return kWords[static_cast<int>(kind)];
}

namespace {

// Pairs left-over removed records with left-over added ones that `same`
// accepts, each used once, the earliest first; `key` narrows the search.
template <class Key, class Same>
void PairUp(const std::vector<MapRecord>& before, const std::vector<MapRecord>& after, std::vector<uint32_t>& removed,
            std::vector<uint32_t>& added, Key key, Same same, std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  // With either side empty there is nothing to pair, and both lists are left as they are.
  if (removed.empty() || added.empty()) return;
  std::vector<std::pair<uint64_t, uint32_t>> byKey;
  byKey.reserve(removed.size());
  // Sorting by (key, index) makes lower_bound with index 0 land on the first record of a key, so
  // equal keys are tried earliest first.
  for (uint32_t i : removed) byKey.emplace_back(key(before[i]), i);
  std::sort(byKey.begin(), byKey.end());
  std::vector<uint8_t> taken(byKey.size(), 0);
  std::vector<uint32_t> stillAdded;
  for (uint32_t j : added) {
    const uint64_t k = key(after[j]);
    auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(k, uint32_t{0}));
    bool found = false;
    for (; it != byKey.end() && it->first == k; ++it) {
      const size_t at = static_cast<size_t>(it - byKey.begin());
      // taken keeps each removed record to one pairing. An added record that finds no partner
      // stays added.
      if (!taken[at] && same(before[it->second], after[j])) {
        taken[at] = 1;
        pairs.emplace_back(it->second, j);
        found = true;
        break;
      }
    }
    if (!found) stillAdded.push_back(j);
  }
  std::vector<uint32_t> stillRemoved;
  for (size_t at = 0; at < byKey.size(); ++at)
    if (!taken[at]) stillRemoved.push_back(byKey[at].second);
  // byKey is in key order, so the leftovers are sorted back into index order.
  std::sort(stillRemoved.begin(), stillRemoved.end());
  removed = std::move(stillRemoved);
  added = std::move(stillAdded);
}

}  // namespace

std::vector<MapChange> DiffRecords(const MapRecords& beforeMap, const MapRecords& afterMap) {
  std::vector<MapChange> all;
  for (int s = 0; s < kMapSections; ++s) {
    const std::vector<MapRecord>& before = beforeMap.section[s];
    const std::vector<MapRecord>& after = afterMap.section[s];
    const RecordPairs matched = AlignRecords(before, after);
    // Every record matched on both sides means the section has no change.
    if (matched.size() == before.size() && matched.size() == after.size()) continue;

    // Where each old record stood in the new list: just after the new
    // place of the last record matched before it, so it is listed before
    // anything added in its stead.
    std::vector<uint32_t> standsAt(before.size(), 0);
    std::vector<uint8_t> keptBefore(before.size(), 0), keptAfter(after.size(), 0);
    for (const auto& [i, j] : matched) {
      keptBefore[i] = 1;
      keptAfter[j] = 1;
    }
    {
      uint32_t next = 0;
      size_t m = 0;
      for (size_t i = 0; i < before.size(); ++i) {
        while (m < matched.size() && matched[m].first < i) next = matched[m++].second + 1;
        standsAt[i] = next;
      }
    }
    std::vector<uint32_t> removed, added;
    for (uint32_t i = 0; i < before.size(); ++i)
      if (!keptBefore[i]) removed.push_back(i);
    for (uint32_t j = 0; j < after.size(); ++j)
      if (!keptAfter[j]) added.push_back(j);

    std::vector<std::pair<uint32_t, uint32_t>> moved, changed;
    // Moved pairs are taken first, so an identical record is never counted as changed. Changed
    // then pairs only what remains.
    PairUp(before, after, removed, added, RecordHash, [](const MapRecord& a, const MapRecord& b) { return a.SameAs(b); },
           moved);
    PairUp(
        before, after, removed, added, [s](const MapRecord& r) { return PlaceHash(r, s); },
        [s](const MapRecord& a, const MapRecord& b) { return SamePlace(a, b, s); }, changed);

    // (sort key, change).
    std::vector<std::pair<uint64_t, MapChange>> section;
    // Positions are doubled: a moved, changed or added record at new index j sorts at 2j+1, and a
    // removed one at 2*standsAt. Example: a removal standing at 1 (key 2) lists before an addition
    // at j=1 (key 3). Equal keys go by before index, and added records, at -1, come first.
    for (const auto& [i, j] : moved) section.push_back({uint64_t{j} * 2 + 1, {ChangeKind::kMoved, s, i, j}});
    for (const auto& [i, j] : changed) section.push_back({uint64_t{j} * 2 + 1, {ChangeKind::kChanged, s, i, j}});
    for (uint32_t j : added) section.push_back({uint64_t{j} * 2 + 1, {ChangeKind::kAdded, s, -1, j}});
    for (uint32_t i : removed) section.push_back({uint64_t{standsAt[i]} * 2, {ChangeKind::kRemoved, s, i, -1}});
    std::stable_sort(section.begin(), section.end(),
                     [](const auto& x, const auto& y) {
                       if (x.first != y.first) return x.first < y.first;
                       return x.second.before < y.second.before;
                     });
    for (auto& entry : section) all.push_back(entry.second);
  }
  return all;
}

std::vector<std::string> ChangedFields(const MapRecord& a, const MapRecord& b, int section) {
  std::vector<std::string> out;
  const SectionSchema& layout = kSectionSchemas[section];
  for (size_t f = 0; f < layout.fields; ++f) {
    const int slot = FieldSlot(section, f);
    // Of the negative slots, only kNameSlot is compared, by name; any other negative slot never
    // counts as differing.
    const bool differs = slot >= 0 ? a.value[slot] != b.value[slot] : slot == kNameSlot && a.name != b.name;
    if (differs) out.emplace_back(layout.field[f].label);
  }
  return out;
}

ChangeCounts CountChanges(const std::vector<MapChange>& changes) {
  ChangeCounts counts{};
  for (const MapChange& c : changes) ++counts[c.section][static_cast<int>(c.kind)];
  return counts;
}

std::string SummarizeChanges(const ChangeCounts& counts) {
  std::string out;
  for (int k = 0; k < kChangeKinds; ++k) {
    size_t total = 0;
    // Totals run across sections, one per kind, in kind order: 2 tiles added and 1 thing changed
    // give "2 added, 1 changed".
    for (int s = 0; s < kMapSections; ++s) total += counts[s][k];
    if (total == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(total) + " " + ChangeWord(static_cast<ChangeKind>(k));
  }
  return out.empty() ? "no change" : out;
}

}  // namespace kelmar
