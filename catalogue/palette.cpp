#include "catalogue/palette.h"

#include <algorithm>
#include <climits>

#include "platform/canvas.h"
#include "platform/cell_corner.h"

namespace kelmar {

int PaletteCellCorner(int64_t coordinate) { return CellCorner(coordinate, kPaletteCell); }

int64_t PaletteIndexAt(int cellX, int cellY, size_t count) {
  const int column = cellX / kPaletteCell;
  const int row = cellY / kPaletteCell;
  if (cellX < 0 || column >= kPaletteColumns || cellY < 0) return -1;
  const int64_t index = column + int64_t{row} * kPaletteColumns;
  return index < static_cast<int64_t>(count) ? index : -1;
}

void DrawPalette(const Catalogue& catalogue, int scroll, int cellX, int cellY, Canvas& canvas) {
  canvas.SetBlend(true);
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1.0f);
  // Cells are placed at exact window positions with the origin at zero, then
  // the palette's origin is left in force as the drawing state.
  canvas.SetOrigin(0, 0);

  // Only the rows that reach into the window: same picture, cost independent
  // of the catalogue's size.
  const int64_t count = static_cast<int64_t>(catalogue.Count());
  const int64_t firstRow = int64_t{scroll} / kPaletteCell;
  const int64_t lastRow = (int64_t{scroll} + Canvas::kHeight - 1) / kPaletteCell;
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < kPaletteColumns; ++column) {
      const int64_t index = row * kPaletteColumns + column;
      if (index >= count) break;
      const Image* texture = catalogue.At(static_cast<int>(index));
      if (texture == nullptr) continue;
      canvas.DrawImageStretched(*texture, 0, static_cast<float>(column * kPaletteCell),
                                static_cast<float>(row * kPaletteCell - int64_t{scroll}), kPaletteCell, kPaletteCell);
    }
  }

  canvas.SetAlpha(0.5f);
  canvas.FillRect(static_cast<float>(cellX), static_cast<float>(int64_t{cellY} - scroll), kPaletteCell, kPaletteCell);
  canvas.SetOrigin(0, static_cast<float>(-int64_t{scroll}));
}

}  // namespace kelmar
