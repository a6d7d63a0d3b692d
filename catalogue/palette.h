// The palette's picture of the catalogue: 64 x 64 cells, 12 to a row, in
// catalogue order, scrolled by a pixel offset. Layout and drawing only; the
// palette screen's keys and clicks belong to the editor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue.h"

namespace kelmar {

class Canvas;

constexpr int kPaletteCell = 64;
constexpr int kPaletteColumns = 12;  // 12 cells of 64 fill the 768-pixel width

// Cell corner under a coordinate, rounding toward zero; taken in 64 bits and
// kept inside the int range.
int PaletteCellCorner(int64_t coordinate);

// The texture index of the cell at (cellX, cellY) in palette pixels, or -1
// when the cell names none: outside the 12 columns, above the first row, or
// past the last of `count` textures.
int64_t PaletteIndexAt(int cellX, int cellY, size_t count);

// Every texture whose cell reaches into the window, then the half-transparent
// highlight over the cell at (cellX, cellY). Leaves blend on, colour white,
// alpha 0.5 and the origin at (0, -scroll) as the drawing state.
void DrawPalette(const Catalogue& catalogue, int scroll, int cellX, int cellY, Canvas& canvas);

}  // namespace kelmar
