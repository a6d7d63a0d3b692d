// Piles of tiles or things: which entries of a cell the picture can do
// without, and a memo that keeps those answers between frames.
//
// Contract: the entries left out change no pixel. The rules are about the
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
//   it exactly, and only for piles of over a thousand draws (where a run
//   of repeated blocks makes up most of the pile, cuts up to a quarter
//   block: the replay settles the rest on the pixels themselves, and draws
//   shorter piles when it cannot copy).
// - Settled but for numbers: a blend leaves a band of values it keeps
//   around its colour, so a pixel only numbers reach (white text) can stay
//   apart from black and from white however many numbers follow. Where the
//   newest draws end equal on every pixel but those, and no older draw's
//   texture or outline reaches those, the older draws count only by their
//   numbers: the replay draws just those, then the newest in full. Every
//   number blends the same white at the layer's alpha, so at a pixel only
//   how many reach it counts: each distinct number is drawn as often as
//   that blend still changes anything (or with the numbers' own period,
//   when that is fewer draws).
// - Replay: there, the kept draws but the newest are handed out as one
//   PileReplay (pile_replay.h), with the longest run of repeated blocks
//   among them. It copies what they did while the pixels under them stay
//   as they were, and otherwise stops drawing the run's blocks once one
//   leaves the pixels as it found them.
#pragma once
#include <array>
#include <memory>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "map/entities.h"
#include "map/map_list.h"
#include "view/opaque_frames.h"
#include "view/pile_replay.h"
#include "platform/canvas.h"

namespace kelmar {

// How a layer of squares draws in this frame, as far as the rules care.
struct SquareLayerStyle {
  bool opaqueCovers = false;  // drawn at alpha 1 with outlines inside the cell
  LayerStyle style;           // how the layer is drawn
  const Image* linesImage = nullptr;
  bool settleAllowed = false;  // blending on, the origin a whole number near 0
  bool operator==(const SquareLayerStyle&) const = default;
};

// What the picture needs of one cell: slots drawn one by one (ascending) and
// possibly a pile of older slots, all at one isolated position, drawn as one.
struct CellAnswer {
  std::vector<uint32_t> drawn;
  std::unique_ptr<PileReplay> pile;
};

// Kept between frames by a caller that draws the same map again and again
// (the editor): the slots each visited cell keeps. A change to the list
// voids the answers of the cells around it (the list logs which); another
// list or style voids them all (memo_invalidation.cpp holds these rules). The images the entries point at must not
// change meanwhile. One memo serves one map.
class SquarePileMemo {
 public:
  // What the picture needs of cell (cx, cy).
  template <class T>
  CellAnswer& KeptInCell(const MapList<T>& list, const SquareLayerStyle& style, OpaqueFrames& opaque, int64_t cx,
                         int64_t cy);

  // Draws a cell's pile (see PileReplay::Draw); recordings are kept for a
  // bounded number of piles at a time.
  template <class DrawSlot>
  void DrawPile(PileReplay& pile, Canvas& canvas, DrawSlot drawSlot) {
    const bool had = pile.Recorded();
    pile.Draw(canvas, had || recordings_ < kMostRecordings, drawSlot);
    if (!had && pile.Recorded()) ++recordings_;
  }

 private:
  const void* list_ = nullptr;
  uint64_t changes_ = 0;
  SquareLayerStyle style_;
  std::unordered_map<uint64_t, CellAnswer> cells_;
  size_t recordings_ = 0;
  // Voids the answers `list` and `style` no longer bear out (memo_invalidation.cpp).
  template <class T>
  void Revalidate(const MapList<T>& list, const SquareLayerStyle& style);
  void Forget(uint64_t key) {
    auto it = cells_.find(key);
    if (it == cells_.end()) return;
    if (it->second.pile && it->second.pile->Recorded()) --recordings_;
    cells_.erase(it);
  }
  void ForgetAll() {
    cells_.clear();
    recordings_ = 0;
  }
};

// Sets `answer` to what the picture needs of cell (cx, cy).
void KeepNeededInCell(const TileList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      int64_t cx, int64_t cy,
                      CellAnswer& answer);
void KeepNeededInCell(const ThingList& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                      int64_t cx, int64_t cy,
                      CellAnswer& answer);

template <class T>
CellAnswer& SquarePileMemo::KeptInCell(const MapList<T>& list, const SquareLayerStyle& style, OpaqueFrames& opaque,
                                       int64_t cx, int64_t cy) {
  Revalidate(list, style);
  const uint64_t key = uint64_t{static_cast<uint32_t>(cx)} << 32 | static_cast<uint32_t>(cy);
  auto [it, inserted] = cells_.try_emplace(key);
  if (inserted) KeepNeededInCell(list, style, opaque, cx, cy, it->second);
  return it->second;
}

}  // namespace kelmar
