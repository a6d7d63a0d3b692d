#include "tools/sector_tool.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "editor/editor.h"
#include "platform/canvas.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "tools/sector_rules.h"
#include "tools/tile_tool.h"

namespace kelmar {

namespace {

// The cell corner under a window coordinate, rounding toward zero like the
// cursor. Summed in 64 bits; kept far enough inside the int range that the
// opposite corner (+16) still fits.
int CellCornerUnder(int pointer, int camera) {
  const int64_t corner = (int64_t{pointer} + camera) / kCellSize * kCellSize;
  constexpr int64_t kLowest = INT_MIN / kCellSize * kCellSize;
  constexpr int64_t kHighest = (INT_MAX - kCellSize) / kCellSize * kCellSize;
  return static_cast<int>(std::clamp(corner, kLowest, kHighest));
}

}  // namespace

void SectorToolStep(Editor& editor, Input& input, int sectorClass) {
  // The tile brush follows the cursor in these modes too, turned back to frame 0.
  MoveBrushToCursor(editor).orientation = 0;

  const int modeClass = sectorClass;
  const int cx = editor.cursorX;
  const int cy = editor.cursorY;
  const bool left = input.MouseHeld(kMouseLeft);
  const bool right = input.MouseHeld(kMouseRight);
  const bool shift = input.KeyHeld(kKeyLeftShift);

  if ((left || right) && shift) {
    editor.sectors.RemoveIfAround(cx, cy, [&](const TSector& s) { return SectorErasedAt(s, modeClass, cx, cy); });
  }

  if (left && !shift) {
    editor.sectors.RemoveIfAround(cx, cy,
                                  [&](const TSector& s) { return SectorPaintedOverAt(s, modeClass, cx, cy); });
    // The new cell comes from the pointer as it is now, which can differ from
    // the cursor if the pointer moved since the cursor was computed.
    TSector painted;
    painted.sectorClass = modeClass;
    painted.x = CellCornerUnder(input.PointerX(), editor.cameraX);
    painted.y = CellCornerUnder(input.PointerY(), editor.cameraY);
    painted.x1 = painted.x + kCellSize;
    painted.y1 = painted.y + kCellSize;
    painted.texture = editor.currentTexture;
    painted.textureIndex = editor.currentTextureIndex;
    editor.sectors.Append(painted);
  } else if (right && !shift) {
    // Around the cell's centre, where the pick rule looks.
    const TSector* picked = editor.sectors.LastAround(
        int64_t{cx} + 8, int64_t{cy} + 8, [&](const TSector& s) { return SectorPickedAt(s, modeClass, cx, cy); });
    if (picked != nullptr) {
      editor.currentTexture = picked->texture;
      editor.currentTextureIndex = picked->textureIndex;
    }
  }
}

void DrawSectorMarker(const Editor& editor, Canvas& canvas) {
  canvas.SetColor(255, 0, 255);
  canvas.SetAlpha(0.5f);
  canvas.FillRect(static_cast<float>(editor.cursorX), static_cast<float>(editor.cursorY), kCellSize,
                  kCellSize);
}

}  // namespace kelmar
