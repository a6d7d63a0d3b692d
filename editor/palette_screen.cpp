/*
 * Runs the palette screen's frame: PaletteInput reads Tab, the W/S scroll and the pointer, and a
 * left click hands the cursor cell to Choose; DrawPaletteScreen then draws from those editor
 * fields, so input must come first for the picture to show this frame's scroll and cursor.
 */
#include "editor/palette_screen.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "catalogue/palette.h"
#include "editor/editor.h"
#include "platform/input.h"
#include "platform/keys.h"

namespace kelmar {
namespace {

constexpr int kScrollStep = 2;

void Scroll(Editor& editor, Input& input) {
  int scroll = editor.paletteScroll;
  if (input.KeyHeld(kKeyW)) scroll -= kScrollStep;
  // S stops short of INT_MAX so the sum cannot overflow; W is floored at 0 below, so a scroll of 1
  // with W held becomes 0.
  if (input.KeyHeld(kKeyS) && scroll <= INT_MAX - kScrollStep) scroll += kScrollStep;
  editor.paletteScroll = std::max(scroll, 0);
}

void Choose(Editor& editor, Input& input) {
  const int64_t index = PaletteIndexAt(editor.cursorX, editor.cursorY, editor.catalogue.Count());
  // A click on a cell without a texture is ignored: the palette stays open.
  if (index < 0) return;
  editor.currentTexture = editor.catalogue.At(static_cast<int>(index));
  editor.currentTextureIndex = static_cast<int>(index);
  editor.paletteOpen = 0;
  // Later readers of this frame's input see no click.
  input.FlushMouse();
}

}  // namespace

void PaletteInput(Editor& editor, Input& input) {
  // Closing with Tab flushes nothing, and the rest of the step still runs.
  if (input.KeyHits(kKeyTab) != 0) editor.paletteOpen = 0;
  Scroll(editor, input);
  editor.cursorX = PaletteCellCorner(input.PointerX());
  // Adding in int64_t keeps pointer plus scroll from overflowing int.
  editor.cursorY = PaletteCellCorner(int64_t{input.PointerY()} + editor.paletteScroll);
  if (input.MouseHits(kMouseLeft) != 0) Choose(editor, input);
}

void DrawPaletteScreen(const Editor& editor, Canvas& canvas) {
  DrawPalette(editor.catalogue, editor.paletteScroll, editor.cursorX, editor.cursorY, canvas);
}

void PaletteStep(Editor& editor, Input& input, Canvas& canvas) {
  PaletteInput(editor, input);
  DrawPaletteScreen(editor, canvas);
}

}  // namespace kelmar
