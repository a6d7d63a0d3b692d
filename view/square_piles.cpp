#include "view/square_piles.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "map/drawn_area.h"
#include "platform/editor_constants.h"
#include "view/painter_tuning.h"

namespace kelmar {

namespace {

uint64_t PositionKey(int x, int y) { return uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y); }

// Everything a draw depends on besides its position and the frame.
struct Appearance {
  const Image* texture;
  uint64_t rest;
  bool operator==(const Appearance&) const = default;
};

struct AppearanceHash {
  size_t operator()(const Appearance& a) const {
    return std::hash<const void*>()(a.texture) ^ (a.rest * 0x9E3779B97F4A7C15ull);
  }
};

struct TileRules {
  static uint32_t Look(const TTile& t) { return t.id; }  // the number; 0 draws none
  static bool Inside(const TTile& t) { return t.id == 0; }
  static Appearance AppearanceOf(const TTile& t) {
    const uint32_t frame = static_cast<uint32_t>(t.flag != 0 ? t.orientation + 13 : t.orientation);
    return {t.texture, uint64_t{frame} << 8 | t.id};
  }
  static void Draw(const TTile& t, Canvas& canvas, const SquareLayerStyle& style) {
    t.Render(canvas, style.style, *style.linesImage);
  }
};

struct ThingRules {
  static uint32_t Look(const TThing& t) { return uint32_t{t.flag} << 8 | t.angle; }  // number and facing
  static bool Inside(const TThing&) { return false; }
  static Appearance AppearanceOf(const TThing& t) { return {t.texture, uint64_t{t.flag} << 8 | t.angle}; }
  static void Draw(const TThing& t, Canvas& canvas, const SquareLayerStyle& style) {
    t.Render(canvas, style.style, *style.linesImage);
  }
};

// The pixels an entry at a position can change, relative to its drawn area
// (34 x 34 from (x - 2, y - 2)), one bit each.
constexpr int kAreaSide = kPileAreaSide;
using AreaMask = std::bitset<kAreaSide * kAreaSide>;
// Where the scratch canvases put a position's drawn area.
constexpr int kScratchLeft = 40;

// Trying draws of one position from several starts on the scratch canvases.
class SettleTrial {
 public:
  SettleTrial(SquarePileMemo::Scratch& scratch, int x, int y) : scratch_(scratch), x_(x), y_(y) {}

  // Fills the area of the first `starts` canvases with their greys: black,
  // white, then mid-grey (black and white alone decide agreement).
  void Start(int starts) {
    for (int i = 0; i < starts; ++i) {
      Canvas& c = scratch_.starts[i];
      c.SetBlend(false);
      c.SetOrigin(0, 0);
      c.SetScale(1, 1);
      c.SetAlpha(1);
      const int grey = kGreys[i];
      c.SetColor(grey, grey, grey);
      c.FillRect(kScratchLeft - 2, kScratchLeft - 2, kAreaSide, kAreaSide);
      c.SetBlend(true);
      c.SetOrigin(static_cast<float>(kScratchLeft - x_), static_cast<float>(kScratchLeft - y_));
    }
  }
  template <class T, class Rules>
  void Draw(const T& e, const SquareLayerStyle& style, int starts) {
    for (int i = 0; i < starts; ++i) Rules::Draw(e, scratch_.starts[i], style);
  }
  // Pixels where some start's grey changed.
  AreaMask Changed(int starts) const {
    AreaMask changed;
    ForEachPixel([&](int bit, int px, int py) {
      for (int i = 0; i < starts; ++i)
        if (scratch_.starts[i].RgbAt(px, py) != kGreys[i] * 0x010101u) changed.set(bit);
    });
    return changed;
  }
  // Whether black and white (starts 0 and 1) ended equal on every pixel of `mask`.
  bool Agree(const AreaMask& mask) const {
    bool agree = true;
    ForEachPixel([&](int bit, int px, int py) {
      if (mask.test(bit) && scratch_.starts[0].RgbAt(px, py) != scratch_.starts[1].RgbAt(px, py)) agree = false;
    });
    return agree;
  }

 private:
  static constexpr uint32_t kGreys[3] = {0, 255, 128};
  template <class Fn>
  static void ForEachPixel(Fn fn) {
    for (int r = 0; r < kAreaSide; ++r)
      for (int c = 0; c < kAreaSide; ++c) fn(r * kAreaSide + c, kScratchLeft - 2 + c, kScratchLeft - 2 + r);
  }
  SquarePileMemo::Scratch& scratch_;
  int x_, y_;
};

// Cuts `slots` (newest first, all at (x, y), isolated) after the newest
// entries that settle every pixel the older ones can change.
template <class T, class Rules>
void DropBelowSettled(const MapList<T>& list, const SquareLayerStyle& style, SquarePileMemo::Scratch& scratch,
                      int x, int y, std::vector<uint32_t>& slots) {
  SettleTrial trial(scratch, x, y);
  // What each kind of draw can change: pixels moved from black, grey or
  // white. A blend that keeps 0, 128 and 255 keeps every value between.
  std::unordered_map<Appearance, AreaMask, AppearanceHash> changes;
  std::vector<const AreaMask*> maskOf(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const T& e = list.AtSlot(slots[i]);
    auto [it, inserted] = changes.try_emplace(Rules::AppearanceOf(e));
    if (inserted) {
      if (changes.size() > kMostAppearances) return;
      trial.Start(3);
      trial.Draw<T, Rules>(e, style, 3);
      it->second = trial.Changed(3);
    }
    maskOf[i] = &it->second;
  }
  // Cuts tried: the newest 32, 64, 128, ... entries. below[k]: what the
  // entries under cut k can change.
  std::vector<size_t> cuts;
  for (size_t cut = kWorthSettling; cut < slots.size() && cut <= kLongestTrial; cut *= 2) cuts.push_back(cut);
  std::vector<AreaMask> below(cuts.size());
  AreaMask under;
  size_t k = cuts.size();
  for (size_t i = slots.size(); i-- > 0 && k > 0;) {
    under |= *maskOf[i];
    if (i == cuts[k - 1]) below[--k] = under;
  }
  for (size_t k2 = 0; k2 < cuts.size(); ++k2) {
    trial.Start(2);
    for (size_t i = cuts[k2]; i-- > 0;) trial.Draw<T, Rules>(list.AtSlot(slots[i]), style, 2);
    if (trial.Agree(below[k2])) {
      slots.resize(cuts[k2]);
      return;
    }
  }
}

// The entries at one position that survive the cover rule, newest first.
struct Position {
  int x = 0, y = 0;
  // Looks (16 bits) under a covering entry: the first one, and a bit each
  // for the others once a second is seen (most cells never get one).
  bool covered = false;
  uint32_t firstCoveredLook = 0;
  std::vector<uint64_t> moreCoveredLooks;
  bool Covered() const { return covered; }
  bool CoveredLook(uint32_t look) const {
    return covered && (look == firstCoveredLook ||
                       (!moreCoveredLooks.empty() && (moreCoveredLooks[look >> 6] >> (look & 63) & 1) != 0));
  }
  void Cover(uint32_t look) {
    if (!covered) {
      covered = true;
      firstCoveredLook = look;
      return;
    }
    if (look == firstCoveredLook) return;
    if (moreCoveredLooks.empty()) moreCoveredLooks.assign((1 << 16) / 64, 0);
    moreCoveredLooks[look >> 6] |= uint64_t{1} << (look & 63);
  }
  std::vector<uint32_t> slots;
};

// Whether no entry of `list` at another position than (x, y) reaches the
// pixels an entry at (x, y) can touch. Entries in the same cell always do;
// so do those in the eight neighbouring cells (less than 32 pixels away).
template <class T>
bool Isolated(const MapList<T>& list, int x, int y, bool othersInOwnCell) {
  if (othersInOwnCell) return false;
  T at;
  at.x = x;
  at.y = y;
  const WorldRect area = DrawnArea(at);
  const int64_t cx = CellOf(x), cy = CellOf(y);
  for (int64_t dy = -kPileReachInCells; dy <= kPileReachInCells; ++dy) {
    for (int64_t dx = -kPileReachInCells; dx <= kPileReachInCells; ++dx) {
      if (dx == 0 && dy == 0) continue;
      if (std::max(std::abs(dx), std::abs(dy)) == 1) {
        if (!list.CellEmpty(cx + dx, cy + dy)) return false;
        continue;
      }
      bool reached = false;
      list.ForEachInCell(cx + dx, cy + dy, [&](uint32_t, const T& e) {
        reached = DrawnArea(e).Intersects(area);
        return !reached;
      });
      if (reached) return false;
    }
  }
  return true;
}

// Takes the entries at one isolated position, newest first, and leaves out,
// from the oldest end, whole blocks of a block of q draws repeated more
// than kSettledRepeats times in a row. The periods looked for are the
// distances back to where a draw's look was last seen. Constant work a draw
// while a period holds, so a pile of a million costs a walk.
template <class T, class Rules>
class RepeatDropper {
 public:
  explicit RepeatDropper(const MapList<T>& list) : list_(list) {}

  // While one period holds, short of the repeats that drop blocks, a draw
  // costs one comparison with the draw q places newer: that case stays
  // inline in the walk, everything else is AddInGeneral (the same result
  // for this case, with a call and three passes over the periods). Inlined
  // by force: left to itself the compiler kept the call, a tenth of the
  // walk.
  [[gnu::always_inline]] void Add(uint32_t slot) {
    if (holding_ && periods_.size() == 1) {
      Period& p = periods_[0];
      const size_t n = out_.size();
      if (p.matched < kSettledRepeats * p.q && n >= p.q && LookOf(slot) == LookAt(n - p.q)) {
        out_.push_back(slot);
        // One block more than kSettledRepeats: the oldest block goes, as
        // in AddInGeneral.
        if (++p.matched == kSettledRepeats * p.q) {
          DropOldest(p.q);
          p.matched -= p.q;
        }
        return;
      }
    }
    AddInGeneral(slot);
  }

  [[gnu::noinline]] void AddInGeneral(uint32_t slot) {
    const Appearance a = LookOf(slot);
    out_.push_back(slot);
    size_t n = out_.size() - 1;
    std::erase_if(periods_, [&](Period& p) {
      if (LookAt(n - p.q) == a) return !++p.matched;
      Ended(p, n - 1);
      return true;
    });
    for (Period& p : periods_) {
      if (p.matched < kSettledRepeats * p.q) continue;
      // More than kSettledRepeats blocks of q repeat: the oldest blocks go.
      // (lastSeen_ holds none of them: a period held all along.)
      const size_t drop = (p.matched - kSettledRepeats * p.q) / p.q * p.q + p.q;
      const Period kept{p.q, p.matched - drop};
      DropOldest(drop);
      periods_.assign(1, kept);  // fewer matches counted only keeps more
      n = out_.size() - 1;
      break;
    }
    // While a period holds for a whole block no other is looked for, and
    // lastSeen_ (a hash a draw) is caught up only when none holds any more.
    if (std::any_of(periods_.begin(), periods_.end(), [](const Period& p) { return p.matched >= p.q; })) {
      if (!holding_) heldFrom_ = n, holding_ = true;
      return;
    }
    if (holding_) {
      for (size_t i = std::max(heldFrom_, n > kLongestBlock ? n - kLongestBlock : 0); i < n; ++i)
        lastSeen_[LookAt(i)] = i;
      holding_ = false;
    }
    auto [seen, fresh] = lastSeen_.try_emplace(a, n);
    if (!fresh) {
      const size_t q = n - seen->second;
      seen->second = n;
      const bool known = std::any_of(periods_.begin(), periods_.end(), [&](const Period& p) { return p.q == q; });
      if (!known && q <= kLongestBlock && periods_.size() < kPeriodsFollowed) periods_.push_back({q, 1});
    }
  }

  // The entries kept, newest first, and the longest periodic run among
  // them (at least two blocks), in drawing order, or none.
  PeriodicRun Finish(std::vector<uint32_t>& slots) {
    for (const Period& p : periods_) Ended(p, out_.size() - 1);
    slots = std::move(out_);
    if (bestLength_ == 0) return {};
    return {slots.size() - bestFirst_ - bestLength_, bestLength_, bestQ_};
  }

 private:
  // matched: how many draws in a row, ending at the oldest kept one, equal
  // the draw q places newer; then matched + q draws repeat with period q.
  struct Period {
    size_t q, matched;
  };
  // Takes the oldest `drop` entries off, and off the longest run seen.
  void DropOldest(size_t drop) {
    const size_t end = out_.size() - drop;
    out_.resize(end);
    if (bestFirst_ + bestLength_ > end) bestLength_ = end > bestFirst_ ? end - bestFirst_ : 0;
    if (bestLength_ < 2 * bestQ_) bestLength_ = 0;
  }
  // Looks are read again from the list rather than kept: a pile's entries
  // lie together there, and a copy would cost more memory than the slots.
  Appearance LookOf(uint32_t slot) const { return Rules::AppearanceOf(list_.AtSlot(slot)); }
  Appearance LookAt(size_t i) const { return LookOf(out_[i]); }
  void Ended(const Period& p, size_t oldest) {
    const size_t length = p.matched + p.q;
    if (p.matched >= p.q && length > bestLength_)
      bestFirst_ = oldest + 1 - length, bestLength_ = length, bestQ_ = p.q;
  }

  const MapList<T>& list_;
  std::vector<uint32_t> out_;
  std::unordered_map<Appearance, size_t, AppearanceHash> lastSeen_;  // index in out_
  std::vector<Period> periods_;
  // The longest run seen, newest first: out_[bestFirst_, bestFirst_ + bestLength_).
  size_t bestFirst_ = 0, bestLength_ = 0, bestQ_ = 0;
  bool holding_ = false;
  size_t heldFrom_ = 0;
};

// Whether float places a position drawn at origin kScratchLeft - x exactly.
bool NearZero(int x, int y) {
  constexpr int kExact = 1 << 22;
  return std::abs(int64_t{x}) < kExact && std::abs(int64_t{y}) < kExact;
}

template <class T, class Rules>
void KeepNeeded(const MapList<T>& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy, CellAnswer& answer) {
  const bool outlinesInside = style.linesImage != nullptr && FrameWidth(*style.linesImage) <= kCellSize &&
                              FrameHeight(*style.linesImage) <= kCellSize;
  const bool opaqueCovers = style.opaqueCovers && outlinesInside;
  // The repeats are dropped as the walk goes (a pile can hold millions),
  // once a position has more than kWorthSettling entries and is isolated.
  // A second position in the cell ends isolation: walked again plainly.
  std::vector<Position> positions;  // almost always one
  std::unordered_map<uint64_t, size_t> indexOf;
  std::optional<RepeatDropper<T, Rules>> dropper;
  for (bool mayDrop : {true, false}) {
    positions.clear();
    indexOf.clear();
    dropper.reset();
    bool walkAgain = false;
    list.ForEachInCell(cx, cy, [&](uint32_t slot, const T& e) {
      size_t i = 0;
      if (positions.empty() || positions[0].x != e.x || positions[0].y != e.y) {
        auto [it, inserted] = indexOf.try_emplace(PositionKey(e.x, e.y), positions.size());
        if (inserted) {
          positions.emplace_back();
          positions.back().x = e.x;
          positions.back().y = e.y;
        }
        i = it->second;
      }
      if (i != 0 && dropper) {
        walkAgain = true;
        return false;
      }
      Position& p = positions[i];
      const uint32_t look = Rules::Look(e);
      if (p.Covered() && (Rules::Inside(e) || p.CoveredLook(look))) return true;
      if (opaqueCovers && opaque(e.texture)) p.Cover(look);
      if (dropper) {
        dropper->Add(slot);
        return true;
      }
      p.slots.push_back(slot);
      if (mayDrop && p.slots.size() == kWorthSettling + 1 && positions.size() == 1 && Isolated(list, p.x, p.y, false)) {
        dropper.emplace(list);
        for (uint32_t s : p.slots) dropper->Add(s);
        p.slots.clear();
      }
      return true;
    });
    if (!walkAgain) break;
  }
  std::vector<uint32_t>& kept = answer.drawn;
  kept.clear();
  answer.pile.reset();
  for (Position& p : positions) {
    if (dropper) {
      const bool tryOnScratch = style.settleAllowed && style.linesImage != nullptr && NearZero(p.x, p.y);
      // A periodic run is left to the replay, which stops drawing its
      // blocks once one changes nothing; where most of the pile is not one,
      // the newest few thousand draws often settle from below. Short piles
      // are replayed as they are: drawing them when the replay cannot copy
      // costs less than the trials.
      PeriodicRun run = dropper->Finish(p.slots);
      if (tryOnScratch && run.length * 2 < p.slots.size() && p.slots.size() > kWorthTrying) {
        if (!scratch) scratch = std::make_unique<SquarePileMemo::Scratch>();
        const size_t before = p.slots.size();
        DropBelowSettled<T, Rules>(list, style, *scratch, p.x, p.y, p.slots);
        run.DropFirst(before - p.slots.size());  // the oldest draws went
      }
      // Isolated, so alone in its cell: all but the newest draw go to a
      // replayable pile; the newest is drawn, leaving the drawing state.
      if (tryOnScratch && p.slots.size() > kWorthReplaying) {
        kept.push_back(p.slots.front());
        std::vector<uint32_t> older(p.slots.rbegin(), p.slots.rend() - 1);
        run.KeepFirst(older.size());  // the newest is drawn on its own
        answer.pile = std::make_unique<PileReplay>(p.x, p.y, std::move(older), run);
        continue;
      }
    }
    kept.insert(kept.end(), p.slots.begin(), p.slots.end());
  }
  std::sort(kept.begin(), kept.end());
}

}  // namespace

void KeepNeededInCell(const TileList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                      CellAnswer& answer) {
  KeepNeeded<TTile, TileRules>(list, style, opaque, scratch, cx, cy, answer);
}

void KeepNeededInCell(const ThingList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                      CellAnswer& answer) {
  KeepNeeded<TThing, ThingRules>(list, style, opaque, scratch, cx, cy, answer);
}

}  // namespace kelmar
