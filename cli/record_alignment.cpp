#include "cli/record_alignment.h"

#include <algorithm>
#include <bit>

namespace kelmar {

namespace {

// Stretches whose sides multiply to at most this are matched exactly by the
// textbook table (4 bytes a cell, 4 MiB at most).
constexpr uint64_t kExactCells = uint64_t{1} << 20;

// Records compared on each side of a mismatch to find where the two lists
// meet again, and how many must then agree for the meeting to count.
constexpr uint32_t kResyncReach = 48;
constexpr uint32_t kResyncConfirm = 4;

struct Range {
  uint32_t aLo, aHi, bLo, bHi;
  bool walk = true;  // walked in step first; false once the walk lost its way in it
};

class Aligner {
 public:
  Aligner(const std::vector<MapRecord>& a, const std::vector<MapRecord>& b) : a_(a), b_(b) {}

  RecordPairs Run() {
    matchOf_.assign(a_.size(), UINT32_MAX);
    std::vector<Range> work = {{0, static_cast<uint32_t>(a_.size()), 0, static_cast<uint32_t>(b_.size())}};
    while (!work.empty()) {
      Range r = work.back();
      work.pop_back();
      Trim(r);
      if (r.aLo == r.aHi || r.bLo == r.bHi) continue;
      if (uint64_t{r.aHi - r.aLo} * (r.bHi - r.bLo) <= kExactCells)
        Exact(r);
      else if (r.walk)
        Walk(r, work);
      else
        Anchor(r, work);
    }
    // The ranges are disjoint and each is matched in order, so the pairs
    // come out in order by a's index alone.
    RecordPairs pairs;
    for (uint32_t i = 0; i < a_.size(); ++i)
      if (matchOf_[i] != UINT32_MAX) pairs.emplace_back(i, matchOf_[i]);
    return pairs;
  }

 private:
  bool Equal(uint32_t i, uint32_t j) const { return a_[i].SameAs(b_[j]); }

  // Hashes are only wanted by the anchors, which the walk seldom leaves
  // anything to: worked out at the first need.
  void HashAll() {
    if (!ha_.empty() || a_.empty()) return;
    ha_.reserve(a_.size());
    hb_.reserve(b_.size());
    for (const MapRecord& r : a_) ha_.push_back(RecordHash(r));
    for (const MapRecord& r : b_) hb_.push_back(RecordHash(r));
  }

  void Match(uint32_t i, uint32_t j) { matchOf_[i] = j; }

  // Whether a[i..] and b[j..] agree for kResyncConfirm records (or up to
  // the range's end).
  bool Agree(uint32_t i, uint32_t j, const Range& r) const {
    for (uint32_t k = 0; k < kResyncConfirm; ++k, ++i, ++j) {
      if (i == r.aHi || j == r.bHi) return i == r.aHi && j == r.bHi;
      if (!Equal(i, j)) return false;
    }
    return true;
  }

  // The lists walked in step: most edits of a map are a few records here
  // and there, so after a mismatch the walk looks for the nearest point
  // within kResyncReach where both agree again, leaves the stretch between
  // as a small range of its own and goes on. Where no such point is found,
  // the rest of the range is left to the anchors. Cost: one pass, in order,
  // instead of hash tables over the whole range.
  void Walk(const Range& r, std::vector<Range>& work) {
    uint32_t i = r.aLo, j = r.bLo;
    while (i < r.aHi && j < r.bHi) {
      if (Equal(i, j)) {
        Match(i++, j++);
        continue;
      }
      bool found = false;
      uint32_t di = 0, dj = 0;
      for (uint32_t d = 1; d <= kResyncReach && !found; ++d)
        for (uint32_t k = 0; k <= d; ++k) {
          di = d - k;
          dj = k;
          if (i + di < r.aHi && j + dj < r.bHi && Agree(i + di, j + dj, r)) {
            found = true;
            break;
          }
        }
      if (!found) {
        work.push_back({i, r.aHi, j, r.bHi, false});
        return;
      }
      if (di > 0 && dj > 0) work.push_back({i, i + di, j, j + dj, false});
      i += di;
      j += dj;
    }
  }

  // Matches the common start and end of the range and narrows it to the rest.
  void Trim(Range& r) {
    while (r.aLo < r.aHi && r.bLo < r.bHi && Equal(r.aLo, r.bLo)) Match(r.aLo++, r.bLo++);
    while (r.aLo < r.aHi && r.bLo < r.bHi && Equal(r.aHi - 1, r.bHi - 1)) Match(--r.aHi, --r.bHi);
  }

  // The longest common subsequence of a small range.
  void Exact(const Range& r) {
    const uint32_t n = r.aHi - r.aLo, m = r.bHi - r.bLo;
    // length[i][j]: LCS of a[i..] and b[j..], (n+1) x (m+1).
    std::vector<uint32_t> length(size_t{n + 1} * (m + 1), 0);
    auto at = [&](uint32_t i, uint32_t j) -> uint32_t& { return length[size_t{i} * (m + 1) + j]; };
    for (uint32_t i = n; i-- > 0;)
      for (uint32_t j = m; j-- > 0;)
        at(i, j) = Equal(r.aLo + i, r.bLo + j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    uint32_t i = 0, j = 0;
    while (i < n && j < m) {
      if (Equal(r.aLo + i, r.bLo + j)) {
        Match(r.aLo + i, r.bLo + j);
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }

  // Records found once on each side of the range anchor it; the longest run
  // of anchors in the same order on both sides is matched, and the stretches
  // between them go back on the work list.
  void Anchor(const Range& r, std::vector<Range>& work) {
    HashAll();
    // Only a's records go in: one of b's that a lacks can anchor nothing.
    const size_t capacity = std::bit_ceil(size_t{r.aHi - r.aLo} * 3 / 2 + 1);
    table_.assign(capacity, Slot{});
    const size_t mask = capacity - 1;
    auto find = [&](uint64_t hash) -> Slot* {
      for (size_t k = static_cast<size_t>(hash * 0x9e3779b97f4a7c15ULL >> 17) & mask;; k = (k + 1) & mask)
        if (table_[k].countA == 0 || ha_[table_[k].indexA] == hash) return &table_[k];
    };
    for (uint32_t i = r.aLo; i < r.aHi; ++i) {
      Slot& s = *find(ha_[i]);
      if (s.countA == 0) s.indexA = i;
      s.countA = static_cast<uint8_t>(std::min(s.countA + 1, 2));
    }
    for (uint32_t j = r.bLo; j < r.bHi; ++j) {
      Slot& s = *find(hb_[j]);
      if (s.countA == 0) continue;
      if (s.countB == 0) s.indexB = j;
      s.countB = static_cast<uint8_t>(std::min(s.countB + 1, 2));
    }
    // Anchors in a's order; a hash shared by records that differ is no anchor.
    std::vector<std::pair<uint32_t, uint32_t>> anchors;
    for (uint32_t i = r.aLo; i < r.aHi; ++i) {
      const Slot& s = *find(ha_[i]);
      if (s.countA == 1 && s.countB == 1 && Equal(i, s.indexB)) anchors.emplace_back(i, s.indexB);
    }
    table_.clear();
    if (anchors.empty()) return;  // nothing to go by: left unmatched
    // Longest increasing run of b indexes (patience sorting).
    std::vector<uint32_t> tails;                         // anchor index ending the best run of each length
    std::vector<uint32_t> previous(anchors.size(), UINT32_MAX);
    for (uint32_t k = 0; k < anchors.size(); ++k) {
      const auto pos = std::lower_bound(tails.begin(), tails.end(), anchors[k].second,
                                        [&](uint32_t t, uint32_t b) { return anchors[t].second < b; });
      if (pos != tails.begin()) previous[k] = *(pos - 1);
      if (pos == tails.end())
        tails.push_back(k);
      else
        *pos = k;
    }
    std::vector<std::pair<uint32_t, uint32_t>> run;
    for (uint32_t k = tails.back(); k != UINT32_MAX; k = previous[k]) run.push_back(anchors[k]);
    std::reverse(run.begin(), run.end());
    uint32_t aFrom = r.aLo, bFrom = r.bLo;
    for (const auto& [i, j] : run) {
      Match(i, j);
      work.push_back({aFrom, i, bFrom, j, true});
      aFrom = i + 1;
      bFrom = j + 1;
    }
    work.push_back({aFrom, r.aHi, bFrom, r.bHi, true});
  }

  struct Slot {
    uint32_t indexA = 0, indexB = 0;  // the first record with this hash on each side
    uint8_t countA = 0, countB = 0;   // 0, 1, or 2 for more
  };

  const std::vector<MapRecord>& a_;
  const std::vector<MapRecord>& b_;
  std::vector<uint64_t> ha_, hb_;
  std::vector<Slot> table_;
  std::vector<uint32_t> matchOf_;  // per record of a: its match in b, or UINT32_MAX
};

}  // namespace

RecordPairs AlignRecords(const std::vector<MapRecord>& a, const std::vector<MapRecord>& b) {
  return Aligner(a, b).Run();
}

}  // namespace kelmar
