// When the painter's kept answers stop being true. Every rule that voids
// them is here; the rest of the painter only reads them.
#include "view/painter_tuning.h"
#include "view/square_piles.h"

namespace kelmar {

template <class T>
void SquarePileMemo::Revalidate(const MapList<T>& list, const SquareLayerStyle& style) {
  // Another list, another style (mode, lines image, placement) or a memo
  // grown too large: nothing kept holds.
  if (list_ != &list || !(style_ == style) || cells_.size() > kMostKeptCells) {
    ForgetAll();
    list_ = &list;
    style_ = style;
  } else if (changes_ != list.Changes()) {
    // A cell's answer depends on its own entries and, through isolation, on
    // those up to kPileReachInCells cells away. When the list can no longer
    // tell which cells changed, everything goes.
    const bool told = list.ForCellsChangedSince(changes_, [&](int64_t x, int64_t y) {
      for (int64_t dy = -kPileReachInCells; dy <= kPileReachInCells; ++dy)
        for (int64_t dx = -kPileReachInCells; dx <= kPileReachInCells; ++dx)
          Forget(uint64_t{static_cast<uint32_t>(x + dx)} << 32 | static_cast<uint32_t>(y + dy));
    });
    if (!told) ForgetAll();
  }
  changes_ = list.Changes();
}

template void SquarePileMemo::Revalidate(const TileList&, const SquareLayerStyle&);
template void SquarePileMemo::Revalidate(const ThingList&, const SquareLayerStyle&);

}  // namespace kelmar
