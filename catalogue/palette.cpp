#include "catalogue/palette.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "editor/editor.h"
#include "platform/canvas.h"
#include "platform/input.h"
#include "platform/keys.h"

namespace {

constexpr int kCell = 64;
constexpr int kColumns = 12;  // 12 cells of 64 fill the 768-pixel width
constexpr int kScrollStep = 2;

// Cell corner under a coordinate, rounding toward zero; summed in 64 bits and
// kept inside the int range.
int CellCorner(int64_t coordinate) {
  const int64_t corner = coordinate / kCell * kCell;
  return static_cast<int>(std::clamp<int64_t>(corner, INT_MIN / kCell * kCell, INT_MAX / kCell * kCell));
}

void Scroll(Editor& editor, Input& input) {
  int scroll = editor.paletteScroll;
  if (input.KeyHeld(kKeyW)) scroll -= kScrollStep;
  if (input.KeyHeld(kKeyS) && scroll <= INT_MAX - kScrollStep) scroll += kScrollStep;
  editor.paletteScroll = std::max(scroll, 0);
}

// The texture index of the cursor cell, or -1 when the cell names none:
// outside the 12 columns, above the first row, or past the last texture.
int64_t IndexUnderCursor(const Editor& editor) {
  const int column = editor.cursorX / kCell;
  const int row = editor.cursorY / kCell;
  if (editor.cursorX < 0 || column >= kColumns || editor.cursorY < 0) return -1;
  const int64_t index = column + int64_t{row} * kColumns;
  return index < static_cast<int64_t>(editor.textureImages.size()) ? index : -1;
}

void Choose(Editor& editor, Input& input) {
  const int64_t index = IndexUnderCursor(editor);
  // A click on a cell without a texture is ignored: the palette stays open.
  if (index < 0) return;
  editor.currentTexture = editor.textureImages[static_cast<size_t>(index)].get();
  editor.currentTextureIndex = static_cast<int>(index);
  editor.paletteOpen = 0;
  input.FlushMouse();
}

void Draw(const Editor& editor, Canvas& canvas) {
  const int64_t scroll = editor.paletteScroll;
  canvas.SetBlend(true);
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1.0f);
  // Cells are placed at exact window positions with the origin at zero, then
  // the palette's origin is left in force as the drawing state.
  canvas.SetOrigin(0, 0);

  // Only the rows that reach into the window: same picture, cost independent
  // of the catalogue's size.
  const int64_t count = static_cast<int64_t>(editor.textureImages.size());
  const int64_t firstRow = scroll / kCell;
  const int64_t lastRow = (scroll + Canvas::kHeight - 1) / kCell;
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int64_t index = row * kColumns + column;
      if (index >= count) break;
      const Image* texture = editor.textureImages[static_cast<size_t>(index)].get();
      if (texture == nullptr) continue;
      canvas.DrawImageStretched(*texture, 0, static_cast<float>(column * kCell),
                                static_cast<float>(row * kCell - scroll), kCell, kCell);
    }
  }

  canvas.SetAlpha(0.5f);
  canvas.FillRect(static_cast<float>(editor.cursorX), static_cast<float>(editor.cursorY - scroll), kCell, kCell);
  canvas.SetOrigin(0, static_cast<float>(-scroll));
}

}  // namespace

void PaletteStep(Editor& editor, Input& input, Canvas& canvas) {
  // Closing with Tab flushes nothing, and the rest of the step still runs.
  if (input.KeyHits(kKeyTab) != 0) editor.paletteOpen = 0;
  Scroll(editor, input);
  editor.cursorX = CellCorner(input.PointerX());
  editor.cursorY = CellCorner(int64_t{input.PointerY()} + editor.paletteScroll);
  if (input.MouseHits(kMouseLeft) != 0) Choose(editor, input);
  Draw(editor, canvas);
}
