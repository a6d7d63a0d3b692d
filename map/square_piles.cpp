#include "map/square_piles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "map/drawn_area.h"
#include "platform/editor_constants.h"

namespace kelmar {

namespace {

// Repeats beyond this many change nothing (see the header).
constexpr size_t kSettledRepeats = 256;
// Longest block of draws whose repeats are looked for.
constexpr size_t kLongestBlock = 8;

uint64_t PositionKey(int x, int y) { return uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y); }

// Everything a draw depends on besides its position and the frame.
struct Appearance {
  const Image* texture;
  uint64_t rest;
  bool operator==(const Appearance&) const = default;
};

struct TileRules {
  static uint32_t Look(const TTile& t) { return t.id; }  // the number; 0 draws none
  static bool Inside(const TTile& t) { return t.id == 0; }
  static Appearance AppearanceOf(const TTile& t) {
    const uint32_t frame = static_cast<uint32_t>(t.flag != 0 ? t.orientation + 13 : t.orientation);
    return {t.texture, uint64_t{frame} << 8 | t.id};
  }
};

struct ThingRules {
  static uint32_t Look(const TThing& t) { return uint32_t{t.flag} << 8 | t.angle; }  // number and facing
  static bool Inside(const TThing&) { return false; }
  static Appearance AppearanceOf(const TThing& t) { return {t.texture, uint64_t{t.flag} << 8 | t.angle}; }
};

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

// Leaves out, from the oldest end, whole blocks of a block of q draws
// repeated more than kSettledRepeats times in a row. `slots` is newest first.
template <class T, class Rules>
void DropSettledRepeats(const MapList<T>& list, std::vector<uint32_t>& slots) {
  std::vector<uint32_t> out;
  std::vector<Appearance> looks;
  out.reserve(std::min(slots.size(), kSettledRepeats * kLongestBlock * 2));
  // matched[q]: how many draws in a row, ending at the oldest kept one,
  // equal the draw q places newer; then matched[q] + q draws repeat with
  // period q.
  std::array<size_t, kLongestBlock + 1> matched{};
  for (uint32_t slot : slots) {
    const Appearance a = Rules::AppearanceOf(list.AtSlot(slot));
    out.push_back(slot);
    looks.push_back(a);
    const size_t n = out.size() - 1;
    for (size_t q = 1; q <= kLongestBlock; ++q) matched[q] = n >= q && looks[n - q] == a ? matched[q] + 1 : 0;
    for (size_t q = 1; q <= kLongestBlock; ++q) {
      if (matched[q] < kSettledRepeats * q) continue;
      // kSettledRepeats + 1 blocks of q repeat: the oldest block goes.
      out.resize(out.size() - q);
      looks.resize(looks.size() - q);
      const size_t left = matched[q] - q;
      matched.fill(0);  // fewer matches counted only keeps more
      matched[q] = left;
      break;
    }
  }
  slots = std::move(out);
}

template <class T, class Rules>
void KeepNeeded(const MapList<T>& list, const SquareLayerStyle& style, OpaqueFrames& opaque, int64_t cx,
                int64_t cy, std::vector<uint32_t>& kept) {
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
    if (p.slots.size() > kSettledRepeats && Isolated(list, p.x, p.y, positions.size() > 1))
      DropSettledRepeats<T, Rules>(list, p.slots);
    kept.insert(kept.end(), p.slots.begin(), p.slots.end());
  }
  std::sort(kept.begin(), kept.end());
}

}  // namespace

void KeepNeededInCell(const TileList& list, const SquareLayerStyle& style, OpaqueFrames& opaque, int64_t cx,
                      int64_t cy, std::vector<uint32_t>& kept) {
  KeepNeeded<TTile, TileRules>(list, style, opaque, cx, cy, kept);
}

void KeepNeededInCell(const ThingList& list, const SquareLayerStyle& style, OpaqueFrames& opaque, int64_t cx,
                      int64_t cy, std::vector<uint32_t>& kept) {
  KeepNeeded<TThing, ThingRules>(list, style, opaque, cx, cy, kept);
}

}  // namespace kelmar
