// Piles of tiles or things: which entries of a cell the picture can do
// without, and a memo that keeps those answers between frames.
//
// Contract: the entries left out change no pixel. Two rules, both about the
// entries at one exact position (x, y):
// - Cover: an entry is left out under a later one at its position that
//   replaces its whole cell (an opaque texture drawn at alpha 1, outlines
//   inside the cell) and draws the same number, flag and facing there, or,
//   when it draws nothing outside its cell, under any such later one.
// - Repeats: each draw maps every colour channel of every pixel it touches
//   through a monotone function of 0..255. A monotone function's repeats
//   settle: f^256 = f^255 everywhere. So where a block of q identical draws
//   repeats more than 256 times in a row, the oldest repeats make no
//   difference and are left out. Only where the position is isolated: no
//   entry of the same list at another position reaches its pixels, so the
//   draws at this position follow each other directly on every pixel.
// - Settled: monotone maps also let a chain be cut from below. Where the
//   newest draws at an isolated position, started once from black and once
//   from white, end equal on every pixel an older draw there can change,
//   they end so from any start, and the older draws are left out. Tried on
//   scratch canvases with the same drawing, so only where the window's
//   origin is whole and the position near enough to 0 for float to place
//   it exactly.
#pragma once
#include <array>
#include <memory>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "map/entities.h"
#include "map/map_list.h"
#include "map/opaque_frames.h"
#include "platform/canvas.h"

namespace kelmar {

// How a layer of squares draws in this frame, as far as the rules care.
struct SquareLayerStyle {
  bool opaqueCovers = false;  // drawn at alpha 1 with outlines inside the cell
  int editMode = 0;           // the mode tiles are drawn in
  const Image* linesImage = nullptr;
  bool settleAllowed = false;  // blending on, the origin a whole number near 0
  bool operator==(const SquareLayerStyle&) const = default;
};

// Kept between frames by a caller that draws the same map again and again
// (the editor): the slots each visited cell keeps. A change to the list
// voids the answers of the cells around it (the list logs which); another
// list or style voids them all. The images the entries point at must not
// change meanwhile. One memo serves one map.
class SquarePileMemo {
 public:
  // Canvases for trying draws from black, grey and white starts.
  // Canvases for trying draws from black, grey and white starts, and the
  // repeats measured for blocks of draws (by their looks, two words each)
  // in the style they were measured in.
  struct WordsHash {
    size_t operator()(const std::vector<uint64_t>& words) const {
      uint64_t h = words.size();
      for (uint64_t w : words) h = (h ^ w) * 0x100000001B3ull;
      return static_cast<size_t>(h ^ h >> 29);
    }
  };
  struct Scratch {
    std::array<Canvas, 3> starts;
    SquareLayerStyle measuredIn;
    std::unordered_map<std::vector<uint64_t>, size_t, WordsHash> measured;
  };

  // The slots of cell (cx, cy) the picture needs, ascending.
  template <class T>
  const std::vector<uint32_t>& KeptInCell(const MapList<T>& list, const SquareLayerStyle& style,
                                          OpaqueFrames& opaque, int64_t cx, int64_t cy);

 private:
  const void* list_ = nullptr;
  uint64_t changes_ = 0;
  SquareLayerStyle style_;
  std::unique_ptr<Scratch> scratch_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

// Both layers' memos; the editor holds one for its map.
struct MapDrawMemo {
  SquarePileMemo tiles;
  SquarePileMemo things;
};

// Sets `kept` to the slots of cell (cx, cy) the picture needs, ascending.
void KeepNeededInCell(const TileList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                      std::vector<uint32_t>& kept);
void KeepNeededInCell(const ThingList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      std::unique_ptr<SquarePileMemo::Scratch>& scratch, int64_t cx, int64_t cy,
                      std::vector<uint32_t>& kept);

template <class T>
const std::vector<uint32_t>& SquarePileMemo::KeptInCell(const MapList<T>& list, const SquareLayerStyle& style,
                                                        OpaqueFrames& opaque, int64_t cx, int64_t cy) {
  // Scrolling far over an unchanged map must not grow the memo forever.
  constexpr size_t kMostCells = 1 << 16;
  if (list_ != &list || !(style_ == style) || cells_.size() > kMostCells) {
    cells_.clear();
    list_ = &list;
    style_ = style;
  } else if (changes_ != list.Changes()) {
    // A cell's answer depends on its own entries and, through isolation,
    // on those up to three cells away.
    constexpr int64_t kReach = 3;
    const bool told = list.ForCellsChangedSince(changes_, [&](int64_t x, int64_t y) {
      for (int64_t dy = -kReach; dy <= kReach; ++dy)
        for (int64_t dx = -kReach; dx <= kReach; ++dx)
          cells_.erase(uint64_t{static_cast<uint32_t>(x + dx)} << 32 | static_cast<uint32_t>(y + dy));
    });
    if (!told) cells_.clear();
  }
  changes_ = list.Changes();
  const uint64_t key = uint64_t{static_cast<uint32_t>(cx)} << 32 | static_cast<uint32_t>(cy);
  auto [it, inserted] = cells_.try_emplace(key);
  if (inserted) KeepNeededInCell(list, style, opaque, scratch_, cx, cy, it->second);
  return it->second;
}

}  // namespace kelmar
