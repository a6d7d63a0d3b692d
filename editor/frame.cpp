#include "editor/frame.h"

#include <cstdint>

#include "editor/palette_screen.h"
#include "editor/edit_modes.h"
#include "editor/editor.h"
#include "editor/overlay.h"
#include "editor/map_view.h"
#include "editor/map_io.h"
#include "editor/recovery.h"
#include "platform/canvas.h"
#include "platform/cell_corner.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "view/map_painter.h"

namespace kelmar {

namespace {

// The modes' keys in table order: the first hit wins and reading stops
// there, so the presses of the later keys are left for the flush to discard.
void ModeKeys(Editor& editor, Input& input) {
  for (const EditModeRow& row : EditModes()) {
    if (input.KeyHits(row.key)) {
      editor.editMode = row.mode;
      input.FlushMouse();
      input.FlushKeys();
      return;
    }
  }
}

// Byte fields wrap modulo 256 by their type.
void MapNameKeys(Editor& editor, Input& input) {
  if (input.KeyHits(kKeyM)) ++editor.mapNumber;
  if (input.KeyHits(kKeyN)) --editor.mapNumber;
  if (input.KeyHits(kKeyComma)) --editor.episodeNumber;
  if (input.KeyHits(kKeyPeriod)) ++editor.episodeNumber;
}

void CameraKeys(Editor& editor, Input& input) {
  if (input.KeyHeld(kKeyD))
    editor.cameraX += editor.scrollSpeed;
  else if (input.KeyHeld(kKeyA))
    editor.cameraX -= editor.scrollSpeed;
  if (input.KeyHeld(kKeyW))
    editor.cameraY -= editor.scrollSpeed;
  else if (input.KeyHeld(kKeyS))
    editor.cameraY += editor.scrollSpeed;
  // Set after moving: a speed change shows from the next frame on.
  editor.scrollSpeed = input.KeyHeld(kKeyLeftShift) ? 12 : 6;
  if (input.KeyHits(kKeyR)) {
    editor.cameraX = 0;
    editor.cameraY = 0;
  }
}

bool DrawMapView(Editor& editor, MapPainter& painter, Canvas& canvas, DrawInterrupt* interrupt) {
  DrawGridAtCamera(editor, canvas);
  if (!DrawMapSettingLargestId(editor, painter, canvas, interrupt)) return false;
  DrawMarkerAndPanel(editor, canvas);
  DrawStatusOverlay(editor, canvas);
  return true;
}

}  // namespace

void DrawMarkerAndPanel(Editor& editor, Canvas& canvas) {
  canvas.SetColor(255, 0, 255);
  canvas.SetAlpha(1.0f);
  const EditModeRow& row = RowOf(editor.editMode);
  row.marker(editor, canvas);
  row.panel(editor, canvas);
}

void MapViewKeys(Editor& editor, Input& input) {
  ModeKeys(editor, input);
  MapNameKeys(editor, input);
  if (input.KeyHits(kKeyTab)) {
    editor.paletteOpen = 1;
    input.FlushMouse();
    input.FlushKeys();
  }
  CameraKeys(editor, input);
  editor.cursorX = CellCorner(int64_t{input.PointerX()} + editor.cameraX, kCellSize);
  editor.cursorY = CellCorner(int64_t{input.PointerY()} + editor.cameraY, kCellSize);
}

FrameView StepFrame(Editor& editor, Input& input) {
  // A frame shows the view it started in: Tab opens the palette from the
  // next frame, and a choice in the palette still shows it this frame.
  if (editor.paletteOpen == 0) {
    MapViewKeys(editor, input);
    RowOf(editor.editMode).toolStep(editor, input);
    return FrameView::kMap;
  }
  PaletteInput(editor, input);
  return FrameView::kPalette;
}

bool DrawFrame(Editor& editor, MapPainter& painter, Canvas& canvas, FrameView view, DrawInterrupt* interrupt) {
  canvas.Clear();
  if (view == FrameView::kMap) return DrawMapView(editor, painter, canvas, interrupt);
  DrawPaletteScreen(editor, canvas);
  return true;
}

void FinishFrame(Editor& editor, Input& input) {
  if (input.KeyHits(kKeyO)) {
    if (SaveMap(editor)) editor.changesOnDisk = MapChanges(editor);
  } else if (input.KeyHits(kKeyU)) {
    if (LoadMap(editor)) editor.changesOnDisk = MapChanges(editor);
  }
}

void RunFrame(Editor& editor, MapPainter& painter, Input& input, Canvas& canvas) {
  const FrameView view = StepFrame(editor, input);
  DrawFrame(editor, painter, canvas, view);
  FinishFrame(editor, input);
}

void RunFrame(Editor& editor, Input& input, Canvas& canvas) {
  MapPainter painter;
  RunFrame(editor, painter, input, canvas);
}

}  // namespace kelmar
