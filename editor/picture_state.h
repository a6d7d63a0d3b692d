// Everything a frame's picture is drawn from, so the frame loop can tell when
// drawing again would give the same picture. The contract: two frames with
// equal PictureStates draw equal pixels and leave the canvas in the same
// drawing state. Whatever the drawing code comes to read must be added here
// (the headless tests draw every frame anyway and compare).
#pragma once
#include <cstdint>

#include "editor/editor.h"
#include "editor/frame.h"

namespace kelmar {

struct Editor;
class Canvas;

struct PictureState {
  FrameView view = FrameView::kMap;
  // The canvas drawing state the frame starts from: the picture reads what
  // the previous frame left in force.
  int colorR = 0, colorG = 0, colorB = 0;
  float alpha = 0, scaleX = 0, scaleY = 0, originX = 0, originY = 0;
  bool blend = false;

  EditMode editMode = EditMode::kTiles;
  int cameraX = 0, cameraY = 0;
  int cursorX = 0, cursorY = 0;
  int paletteScroll = 0;
  uint8_t episodeNumber = 0, mapNumber = 0;
  const void* currentTexture = nullptr;
  int brushX = 0, brushY = 0, brushOrientation = 0;
  uint8_t brushFlag = 0, brushId = 0;
  uint8_t thingFlag = 0, thingAngle = 0;
  int largestId = 0;
  uint64_t tiles = 0, sectors = 0, things = 0;  // list fingerprints
  uint64_t textureCount = 0;

  bool operator==(const PictureState&) const = default;
};

PictureState CapturePictureState(const Editor& editor, const Canvas& canvas, FrameView view);

}  // namespace kelmar
