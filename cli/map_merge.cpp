/*
 * Merges each map section three ways. EditsOf lines one side up with the base through AlignRecords
 * and turns the result into edits: a deletion flag per base record, and insertions placed before a
 * base index. SectionMerge::Run lists each side's edits, finds the places both sides edited and
 * clears the kept flag of theirs' edits there, noting a conflict unless both did the same. It then
 * gathers which records of each map stand at each conflict and composes the section from base
 * records, ours' insertions and theirs' kept edits. MergeRecords runs one SectionMerge per section
 * in section order, appending to one conflict list.
 */
#include "cli/map_merge.h"

#include <algorithm>
#include <unordered_map>

#include "cli/record_alignment.h"
#include "cli/rect_overlap.h"

namespace kelmar {

namespace {

// One side's edits of a base section.
struct SideEdits {
  // 1 where the base record has no aligned partner in the side, 0 where it was matched.
  std::vector<uint8_t> deleted;                           // per base record
  std::vector<std::pair<uint32_t, uint32_t>> inserted;    // (base record it stands before, side record), in order
  std::unordered_multimap<uint64_t, uint32_t> byContent;  // RecordHash of an inserted record -> side record
};

// The walk assumes the pairs come in rising side order: p only moves forward as j rises. An
// unmatched side record stands before the base record of the next matched side record, or at the
// end. Example: base A B C, side A X C, pairs (0,0),(2,2): X gets before = 2, so it lands ahead of
// C, and B is flagged deleted.
SideEdits EditsOf(const std::vector<MapRecord>& base, const std::vector<MapRecord>& side) {
  SideEdits e;
  const RecordPairs pairs = AlignRecords(base, side);
  e.deleted.assign(base.size(), 1);
  for (const auto& [i, j] : pairs) e.deleted[i] = 0;
  size_t p = 0;
  for (uint32_t j = 0; j < side.size(); ++j) {
    while (p < pairs.size() && pairs[p].second < j) ++p;
    if (p < pairs.size() && pairs[p].second == j) continue;
    const uint32_t before = p < pairs.size() ? pairs[p].first : static_cast<uint32_t>(base.size());
    e.inserted.emplace_back(before, j);
    e.byContent.emplace(RecordHash(side[j]), j);
  }
  return e;
}

// An edit: a base record deleted, or a side record inserted.
struct Edit {
  bool insert;
  uint32_t index;  // base record for a deletion, side record for an insertion
};

// Holds references to the three lists, which must outlive it; MergeRecords uses it only as a
// temporary for one Run call.
class SectionMerge {
 public:
  SectionMerge(int section, const std::vector<MapRecord>& base, const std::vector<MapRecord>& ours,
               const std::vector<MapRecord>& theirs)
      : s_(section),
        base_(base),
        ours_(ours),
        theirs_(theirs),
        o_(EditsOf(base, ours)),
        t_(EditsOf(base, theirs)) {}

  // Order matters: the kept flags must be reset before the set-aside pass clears them.
  // FindConflictRecords needs every conflict already noted, and Compose reads the final flags.
  // Conflicts go after whatever the caller's list already holds.
  std::vector<MapRecord> Run(std::vector<MergeConflict>& conflicts) {
    theirsDeletionKept_.assign(base_.size(), 1);
    theirsInsertionKept_.assign(theirs_.size(), 1);
    const std::vector<Edit> ours = EditList(o_), theirs = EditList(t_);
    if (s_ == kSectorSection)
      SetAsideOverlapping(ours, theirs);
    else
      SetAsideAtSameCell(ours, theirs);
    FindConflictRecords();
    for (auto& c : conflicts_) conflicts.push_back(std::move(c));
    return Compose();
  }

 private:
  // Deletions come first in base order, then insertions in side order; an insertion's base
  // position is dropped because the set-aside passes only need the record.
  std::vector<Edit> EditList(const SideEdits& e) const {
    std::vector<Edit> edits;
    for (uint32_t i = 0; i < e.deleted.size(); ++i)
      if (e.deleted[i]) edits.push_back({false, i});
    for (const auto& [before, j] : e.inserted) edits.push_back({true, j});
    return edits;
  }
  // A deletion has no record in the side, so its record is the base one it removed.
  const MapRecord& OursRecord(const Edit& e) const { return e.insert ? ours_[e.index] : base_[e.index]; }
  const MapRecord& TheirsRecord(const Edit& e) const { return e.insert ? theirs_[e.index] : base_[e.index]; }

  // Whether the other side made the same edit.
  static bool Inserted(const SideEdits& side, const std::vector<MapRecord>& records, const MapRecord& r) {
    // A hash match alone is not enough; SameAs confirms it, so a colliding hash never counts as
    // the same edit. Only inserted records are in byContent.
    const auto [first, last] = side.byContent.equal_range(RecordHash(r));
    for (auto it = first; it != last; ++it)
      if (records[it->second].SameAs(r)) return true;
    return false;
  }
  bool OursAlsoDid(const Edit& theirs) const {
    return theirs.insert ? Inserted(o_, ours_, theirs_[theirs.index]) : o_.deleted[theirs.index] != 0;
  }
  bool TheirsAlsoDid(const Edit& ours) const {
    return ours.insert ? Inserted(t_, theirs_, ours_[ours.index]) : t_.deleted[ours.index] != 0;
  }

  // Compose skips a set-aside insertion; a set-aside deletion leaves its base record in place
  // unless ours deleted it too.
  void SetAside(const Edit& theirs) {
    if (theirs.insert)
      theirsInsertionKept_[theirs.index] = 0;
    else
      theirsDeletionKept_[theirs.index] = 0;
  }

  // At most one conflict per place: an existing one found through PlaceHash and confirmed by
  // SamePlace is reused.
  void NoteConflict(const MapRecord& place) {
    const uint64_t key = PlaceHash(place, s_);
    const auto [first, last] = conflictAt_.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (SamePlace(conflicts_[it->second].place, place, s_)) return;
    conflictAt_.emplace(key, conflicts_.size());
    MergeConflict c;
    c.section = s_;
    c.place = place;
    conflicts_.push_back(c);
  }

  // Tiles and things: a place is an exact x, y. At every place both sides
  // edited, theirs' edits give way; it is a conflict unless both made the
  // same edits there.
  void SetAsideAtSameCell(const std::vector<Edit>& ours, const std::vector<Edit>& theirs) {
    // Packs left into the high 32 bits and top into the low 32 bits. Example: left 32, top 48
    // gives 0x0000002000000030. Both come from int32 values, so distinct cells give distinct keys.
    auto cellOf = [&](const MapRecord& r) {
      const RecordArea a = AreaOf(r, s_);
      return static_cast<uint64_t>(static_cast<uint32_t>(a.left)) << 32 | static_cast<uint32_t>(a.top);
    };
    // Only cells ours touched get entries; theirs' edits elsewhere are looked up with find and
    // never add one.
    std::unordered_map<uint64_t, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> touched;  // ours, theirs
    for (uint32_t k = 0; k < ours.size(); ++k) touched[cellOf(OursRecord(ours[k]))].first.push_back(k);
    for (uint32_t k = 0; k < theirs.size(); ++k) {
      auto it = touched.find(cellOf(TheirsRecord(theirs[k])));
      if (it != touched.end()) it->second.second.push_back(k);
    }
    std::vector<uint64_t> clashes;
    for (const auto& [cell, edits] : touched)
      if (!edits.second.empty()) clashes.push_back(cell);
    std::sort(clashes.begin(), clashes.end());  // a fixed order, whatever the table's
    for (uint64_t cell : clashes) {
      const auto& [oursThere, theirsThere] = touched[cell];
      bool same = true;
      // Same only when every edit of theirs at the cell is one ours made, and every edit of ours
      // there is one theirs made.
      for (uint32_t k : theirsThere) same = same && OursAlsoDid(theirs[k]);
      for (uint32_t k : oursThere) same = same && TheirsAlsoDid(ours[k]);
      // Theirs' edits are set aside even when they match ours, so an insertion both made is
      // written once, from ours.
      for (uint32_t k : theirsThere) SetAside(theirs[k]);
      if (!same) NoteConflict(TheirsRecord(theirs[theirsThere.front()]));
    }
  }

  // Sectors: theirs' edit gives way to every edit of ours whose sector
  // overlaps it in the same class; it is a conflict unless ours did it too
  // and theirs did each of those. Asked of all of theirs at once per class
  // (cli/rect_overlap.h), so no pair of maps makes it quadratic.
  void SetAsideOverlapping(const std::vector<Edit>& ours, const std::vector<Edit>& theirs) {
    if (ours.empty() || theirs.empty()) return;
    // Sectors are grouped by the value in the slot of the sector layout's field 4; only edits with
    // equal values there are tested for overlap.
    const int classSlot = FieldSlot(kSectorSection, 4);
    struct Sides {
      std::vector<RecordArea> ours, oursNotAlsoTheirs, theirs;
      std::vector<uint32_t> theirsEdits;
    };
    // Only values that ours edited get a group; theirs' edits with any other value cannot overlap
    // one of ours, so they are skipped.
    std::unordered_map<int32_t, Sides> byClass;
    for (const Edit& o : ours) {
      const MapRecord& r = OursRecord(o);
      Sides& sides = byClass[r.value[classSlot]];
      sides.ours.push_back(AreaOf(r, s_));
      // Ours' edits that theirs did not also make: a theirs edit overlapping any of these cannot
      // count as the same.
      if (!TheirsAlsoDid(o)) sides.oursNotAlsoTheirs.push_back(AreaOf(r, s_));
    }
    for (uint32_t k = 0; k < theirs.size(); ++k) {
      const MapRecord& r = TheirsRecord(theirs[k]);
      const auto it = byClass.find(r.value[classSlot]);
      if (it == byClass.end()) continue;
      it->second.theirs.push_back(AreaOf(r, s_));
      it->second.theirsEdits.push_back(k);
    }
    // Indexed by theirs' edit number; each edit falls in exactly one group, so the writes below
    // never collide.
    std::vector<uint8_t> overlapsOurs(theirs.size(), 0), overlapsOursAlone(theirs.size(), 0);
    for (const auto& [sectorClass, sides] : byClass) {
      // The flags are read in step with sides.theirs and theirsEdits, one per entry.
      const std::vector<uint8_t> any = OverlapsAny(sides.ours, sides.theirs);
      const std::vector<uint8_t> alone = OverlapsAny(sides.oursNotAlsoTheirs, sides.theirs);
      for (size_t i = 0; i < sides.theirsEdits.size(); ++i) {
        overlapsOurs[sides.theirsEdits[i]] = any[i];
        overlapsOursAlone[sides.theirsEdits[i]] = alone[i];
      }
    }
    for (uint32_t k = 0; k < theirs.size(); ++k) {
      if (!overlapsOurs[k]) continue;
      // Same needs ours to have made this very edit and every overlapping edit of ours to be one
      // theirs made.
      const bool same = OursAlsoDid(theirs[k]) && !overlapsOursAlone[k];
      SetAside(theirs[k]);
      if (!same) NoteConflict(TheirsRecord(theirs[k]));
    }
  }

  // Which records of each map stand at each conflict's place.
  void FindConflictRecords() {
    if (conflicts_.empty()) return;
    // The member pointer picks which of the conflict's lists to fill; each record index is added
    // to every conflict at its place, in record order.
    auto collect = [&](const std::vector<MapRecord>& records, std::vector<uint32_t> MergeConflict::*out) {
      for (uint32_t i = 0; i < records.size(); ++i) {
        const auto [first, last] = conflictAt_.equal_range(PlaceHash(records[i], s_));
        for (auto it = first; it != last; ++it)
          if (SamePlace(conflicts_[it->second].place, records[i], s_))
            (conflicts_[it->second].*out).push_back(i);
      }
    };
    collect(base_, &MergeConflict::base);
    collect(ours_, &MergeConflict::ours);
    collect(theirs_, &MergeConflict::theirs);
  }

  // Walks the gaps g = 0 to base size. In each gap it writes ours' insertions, then theirs' kept
  // ones, then base record g unless deleted. This relies on each inserted list being in
  // non-decreasing base position, since an entry is taken only while its position equals g.
  std::vector<MapRecord> Compose() const {
    std::vector<MapRecord> out;
    out.reserve(base_.size() + o_.inserted.size() + t_.inserted.size());
    size_t po = 0, pt = 0;
    for (uint32_t g = 0; g <= base_.size(); ++g) {
      for (; po < o_.inserted.size() && o_.inserted[po].first == g; ++po) out.push_back(ours_[o_.inserted[po].second]);
      for (; pt < t_.inserted.size() && t_.inserted[pt].first == g; ++pt)
        if (theirsInsertionKept_[t_.inserted[pt].second]) out.push_back(theirs_[t_.inserted[pt].second]);
      if (g == base_.size()) break;
      // Ours' deletions always hold; theirs' only while kept. Example: theirs deleted a tile at a
      // cell where ours inserted one, so the deletion is set aside and the base tile stays.
      const bool deleted = o_.deleted[g] || (t_.deleted[g] && theirsDeletionKept_[g]);
      if (!deleted) out.push_back(base_[g]);
    }
    for (MapRecord& r : out) r.line = 0;
    return out;
  }

  const int s_;
  const std::vector<MapRecord>& base_;
  const std::vector<MapRecord>& ours_;
  const std::vector<MapRecord>& theirs_;
  const SideEdits o_, t_;
  std::vector<uint8_t> theirsDeletionKept_, theirsInsertionKept_;
  std::vector<MergeConflict> conflicts_;
  std::unordered_multimap<uint64_t, size_t> conflictAt_;  // PlaceHash -> conflict
};

}  // namespace

// Sections run in index order, so the conflicts come grouped by section.
MapMerge MergeRecords(const MapRecords& base, const MapRecords& ours, const MapRecords& theirs) {
  MapMerge m;
  for (int s = 0; s < kMapSections; ++s)
    m.merged.section[s] = SectionMerge(s, base.section[s], ours.section[s], theirs.section[s]).Run(m.conflicts);
  return m;
}

}  // namespace kelmar
