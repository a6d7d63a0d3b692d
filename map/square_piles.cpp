#include "map/square_piles.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "map/drawn_area.h"
#include "platform/editor_constants.h"

namespace kelmar {

namespace {

// Repeats beyond this many change nothing (see the header).
constexpr size_t kSettledRepeats = 256;
// A block repeated this many times in a row is measured.
constexpr size_t kTriedAfter = 16;
// Longest block of draws whose repeats are looked for, and how many
// periods are followed at once.
constexpr size_t kLongestBlock = 4096;
constexpr size_t kPeriodsFollowed = 8;
// Longest block whose settling is measured (each measure draws it 256 times
// a repeat).
constexpr size_t kLongestMeasured = 4096;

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
    t.Render(canvas, style.editMode, *style.linesImage);
  }
};

struct ThingRules {
  static uint32_t Look(const TThing& t) { return uint32_t{t.flag} << 8 | t.angle; }  // number and facing
  static bool Inside(const TThing&) { return false; }
  static Appearance AppearanceOf(const TThing& t) { return {t.texture, uint64_t{t.flag} << 8 | t.angle}; }
  static void Draw(const TThing& t, Canvas& canvas, const SquareLayerStyle& style) {
    t.Render(canvas, *style.linesImage);
  }
};

// The pixels an entry at a position can change, relative to its drawn area
// (34 x 34 from (x - 2, y - 2)), one bit each.
constexpr int kAreaSide = 34;
using AreaMask = std::bitset<kAreaSide * kAreaSide>;
// Where the scratch canvases put a position's drawn area.
constexpr int kScratchLeft = 40;

// Trying draws of one position from several starts on the scratch canvases.
class SettleTrial {
 public:
  SettleTrial(SquarePileMemo::Scratch& scratch, int x, int y) : scratch_(scratch), x_(x), y_(y) {}

  // Fills the area of every start with its grey: 0, 128, 255.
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
  // Whether black and white (starts 0 and 2) ended equal on every pixel of `mask`.
  bool Agree(const AreaMask& mask) const {
    bool agree = true;
    ForEachPixel([&](int bit, int px, int py) {
      if (mask.test(bit) && scratch_.starts[0].RgbAt(px, py) != scratch_.starts[2].RgbAt(px, py)) agree = false;
    });
    return agree;
  }

 private:
  static constexpr uint32_t kGreys[3] = {0, 128, 255};
  template <class Fn>
  static void ForEachPixel(Fn fn) {
    for (int r = 0; r < kAreaSide; ++r)
      for (int c = 0; c < kAreaSide; ++c) fn(r * kAreaSide + c, kScratchLeft - 2 + c, kScratchLeft - 2 + r);
  }
  SquarePileMemo::Scratch& scratch_;
  int x_, y_;
};

// Piles shorter than this are drawn whole.
constexpr size_t kWorthSettling = 32;
// Cuts deeper than this are not tried: each trial draws its entries.
constexpr size_t kLongestTrial = 4096;
// More kinds of draws than this in one pile: not tried.
constexpr size_t kMostAppearances = 4096;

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
    trial.Start(3);
    for (size_t i = cuts[k2]; i-- > 0;) trial.Draw<T, Rules>(list.AtSlot(slots[i]), style, 3);
    if (trial.Agree(below[k2])) {
      slots.resize(cuts[k2]);
      return;
    }
  }
}

// The entries at one position that survive the cover rule, newest first.
struct Position {
  int x = 0, y = 0;
  bool covered = false;
  std::unordered_set<uint32_t> coveredLooks;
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
  constexpr int64_t kReachInCells = 3;  // areas are 34 pixels across
  for (int64_t dy = -kReachInCells; dy <= kReachInCells; ++dy) {
    for (int64_t dx = -kReachInCells; dx <= kReachInCells; ++dx) {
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

// MeasureRepeats (below) from the 256 greys.
template <class T, class Rules>
size_t MeasureRepeatsFromEveryGrey(const MapList<T>& list, const SquareLayerStyle& style, SquarePileMemo::Scratch& scratch,
                      int x, int y, const std::vector<uint32_t>& block) {
  // Each repeat draws the block 256 times; a block gets about a million
  // draws at most (a second or so, once: the answer is kept).
  constexpr size_t kDrawBudget = size_t{1} << 20;
  const size_t kMostMeasured = std::min<size_t>(64, kDrawBudget / (256 * std::max<size_t>(block.size(), 1)));
  constexpr int kPerRow = 16, kPitch = kAreaSide;
  Canvas& c = scratch.starts[0];
  c.SetBlend(false);
  c.SetOrigin(0, 0);
  c.SetScale(1, 1);
  c.SetAlpha(1);
  for (int v = 0; v < 256; ++v) {
    c.SetColor(v, v, v);
    c.FillRect(static_cast<float>(v % kPerRow * kPitch), static_cast<float>(v / kPerRow * kPitch), kPitch, kPitch);
  }
  c.SetBlend(true);
  const size_t rowBytes = kPerRow * kPitch * 4;
  auto region = [&] {
    std::vector<uint8_t> bytes(rowBytes * kPerRow * kPitch);
    for (int r = 0; r < kPerRow * kPitch; ++r)
      std::memcpy(bytes.data() + r * rowBytes, c.Pixels() + static_cast<size_t>(r) * Canvas::kWidth * 4, rowBytes);
    return bytes;
  };
  std::vector<uint8_t> before = region();
  for (size_t k = 0; k < kMostMeasured; ++k) {
    for (int v = 0; v < 256; ++v) {
      c.SetOrigin(static_cast<float>(v % kPerRow * kPitch + 2 - x), static_cast<float>(v / kPerRow * kPitch + 2 - y));
      for (uint32_t slot : block) Rules::Draw(list.AtSlot(slot), c, style);
    }
    std::vector<uint8_t> after = region();
    if (after == before) return std::max<size_t>(k, 1);
    before = std::move(after);
  }
  return 0;
}

// How many repeats of a block of draws (drawing order, at (x, y)) it takes
// to settle: the least k with B^k = B^(k+1) on every pixel from every start.
// First from black and white: where B^k takes both to one value on every
// pixel B changes, B^k is constant there (monotone), so settled. Where that
// never happens (several fixed points, as under one draw repeated), on 256
// copies of the drawn area started from the greys 0..255 (the channels blend
// apart, so that is every start of each). 0 when it does not settle within
// the repeats a budget of draws allows.
template <class T, class Rules>
size_t MeasureRepeats(const MapList<T>& list, const SquareLayerStyle& style, SquarePileMemo::Scratch& scratch,
                      int x, int y, const std::vector<uint32_t>& block) {
  constexpr size_t kTwoStartBudget = size_t{1} << 16;
  SettleTrial trial(scratch, x, y);
  trial.Start(3);
  for (uint32_t slot : block) trial.Draw<T, Rules>(list.AtSlot(slot), style, 3);
  const AreaMask changed = trial.Changed(3);
  const size_t mostTwoStart = std::min<size_t>(64, kTwoStartBudget / (2 * std::max<size_t>(block.size(), 1)));
  for (size_t k = 1; k <= mostTwoStart; ++k) {
    if (trial.Agree(changed)) return k;
    for (uint32_t slot : block) trial.Draw<T, Rules>(list.AtSlot(slot), style, 3);
  }
  return MeasureRepeatsFromEveryGrey<T, Rules>(list, style, scratch, x, y, block);
}

// Leaves out, from the oldest end, whole blocks of a block of q draws
// repeated more often in a row than it takes to settle: kSettledRepeats, or
// fewer where `measure` (the blocks's slots in drawing order -> repeats, 0
// for unknown) finds fewer. `slots` is newest first. The periods looked for
// are the distances back to where the newest draw's look was last seen.
template <class T, class Rules, class Measure>
void DropSettledRepeats(const MapList<T>& list, std::vector<uint32_t>& slots, Measure measure) {
  std::vector<uint32_t> out;
  std::vector<Appearance> looks;
  out.reserve(std::min(slots.size(), kSettledRepeats * 16));
  looks.reserve(out.capacity());
  std::unordered_map<Appearance, size_t, AppearanceHash> lastSeen;  // index in `out`
  // matched: how many draws in a row, ending at the oldest kept one, equal
  // the draw q places newer; then matched + q draws repeat with period q.
  // settle: repeats of the block it takes to settle, once measured.
  struct Period {
    size_t q, matched, settle;
  };
  std::vector<Period> periods;
  for (uint32_t slot : slots) {
    const Appearance a = Rules::AppearanceOf(list.AtSlot(slot));
    out.push_back(slot);
    looks.push_back(a);
    size_t n = out.size() - 1;
    std::erase_if(periods, [&](Period& p) { return !(looks[n - p.q] == a && ++p.matched); });
    auto [seen, fresh] = lastSeen.try_emplace(a, n);
    if (!fresh) {
      const size_t q = n - seen->second;
      seen->second = n;
      const bool known = std::any_of(periods.begin(), periods.end(), [&](const Period& p) { return p.q == q; });
      if (!known && q <= kLongestBlock && periods.size() < kPeriodsFollowed) periods.push_back({q, 1, 0});
    }
    for (Period& p : periods) {
      // A block seen kTriedAfter times in a row is worth measuring.
      if (p.settle == 0 && p.matched >= kTriedAfter * p.q) {
        std::vector<uint32_t> block(out.rbegin(), out.rbegin() + static_cast<ptrdiff_t>(p.q));
        p.settle = std::min(measure(block), kSettledRepeats);
        if (p.settle == 0) p.settle = kSettledRepeats;
      }
      const size_t settle = p.settle == 0 ? kSettledRepeats : p.settle;
      if (p.matched < settle * p.q) continue;
      // More than `settle` blocks of q repeat: the oldest blocks go. Their
      // looks were last seen that many blocks newer.
      const size_t drop = (p.matched - settle * p.q) / p.q * p.q + p.q;
      const size_t end = n + 1 - drop;
      for (size_t i = end; i <= n; ++i)
        if (size_t& last = lastSeen[looks[i]]; last >= end) last -= (last - end) / p.q * p.q + p.q;
      out.resize(end);
      looks.resize(end);
      const Period kept{p.q, p.matched - drop, p.settle};
      periods.assign(1, kept);  // fewer matches counted only keeps more
      break;
    }
  }
  slots = std::move(out);
}

// Whether float places a position drawn at origin kScratchLeft - x exactly.
bool NearZero(int x, int y) {
  constexpr int kExact = 1 << 22;
  return std::abs(int64_t{x}) < kExact && std::abs(int64_t{y}) < kExact;
}

template <class T, class Rules>
void KeepNeeded(const MapList<T>& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                std::vector<uint32_t>& kept) {
  const bool outlinesInside = style.linesImage != nullptr && FrameWidth(*style.linesImage) <= kCellSize &&
                              FrameHeight(*style.linesImage) <= kCellSize;
  const bool opaqueCovers = style.opaqueCovers && outlinesInside;
  std::vector<Position> positions;  // almost always one
  std::unordered_map<uint64_t, size_t> indexOf;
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
    Position& p = positions[i];
    const uint32_t look = Rules::Look(e);
    if (p.covered && (Rules::Inside(e) || p.coveredLooks.count(look) != 0)) return true;
    if (opaqueCovers && opaque(e.texture)) {
      p.covered = true;
      p.coveredLooks.insert(look);
    }
    p.slots.push_back(slot);
    return true;
  });
  kept.clear();
  for (Position& p : positions) {
    if (p.slots.size() > kWorthSettling && Isolated(list, p.x, p.y, positions.size() > 1)) {
      const bool tryOnScratch = style.settleAllowed && style.linesImage != nullptr && NearZero(p.x, p.y);
      if (tryOnScratch && !scratch) scratch = std::make_unique<SquarePileMemo::Scratch>();
      DropSettledRepeats<T, Rules>(list, p.slots, [&](const std::vector<uint32_t>& block) -> size_t {
        if (!tryOnScratch || block.size() > kLongestMeasured) return 0;
        // A block draws the same at any position, so its answer is kept
        // for the next time the pile is looked through (a paint nearby).
        if (!(scratch->measuredIn == style)) {
          scratch->measured.clear();
          scratch->measuredIn = style;
        }
        std::vector<uint64_t> key;
        for (uint32_t slot : block) {
          const Appearance a = Rules::AppearanceOf(list.AtSlot(slot));
          key.push_back(reinterpret_cast<uintptr_t>(a.texture));
          key.push_back(a.rest);
        }
        auto [it, fresh] = scratch->measured.try_emplace(std::move(key), 0);
        if (fresh) it->second = MeasureRepeats<T, Rules>(list, style, *scratch, p.x, p.y, block);
        return it->second;
      });
      if (p.slots.size() > kWorthSettling && tryOnScratch)
        DropBelowSettled<T, Rules>(list, style, *scratch, p.x, p.y, p.slots);
    }
    kept.insert(kept.end(), p.slots.begin(), p.slots.end());
  }
  std::sort(kept.begin(), kept.end());
}

}  // namespace

void KeepNeededInCell(const TileList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                      std::vector<uint32_t>& kept) {
  KeepNeeded<TTile, TileRules>(list, style, opaque, scratch, cx, cy, kept);
}

void KeepNeededInCell(const ThingList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                      std::vector<uint32_t>& kept) {
  KeepNeeded<TThing, ThingRules>(list, style, opaque, scratch, cx, cy, kept);
}

}  // namespace kelmar
