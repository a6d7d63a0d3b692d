/*
 * Copies into a PictureState the canvas drawing state left in force, the editor fields the frame
 * draws from, and a fingerprint of each list instead of its contents. The frame loop compares this
 * with the last drawn state and skips the frame when they are equal, so a field the drawing reads
 * but this function does not copy would leave a stale picture on screen.
 */
#include "editor/picture_state.h"

#include "editor/editor.h"
#include "platform/canvas.h"

namespace kelmar {

PictureState CapturePictureState(const Editor& editor, const Canvas& canvas, FrameView view) {
  PictureState s;
  s.view = view;
  s.colorR = canvas.ColorR(), s.colorG = canvas.ColorG(), s.colorB = canvas.ColorB();
  s.alpha = canvas.Alpha(), s.scaleX = canvas.ScaleX(), s.scaleY = canvas.ScaleY();
  s.originX = canvas.OriginX(), s.originY = canvas.OriginY();
  s.blend = canvas.Blend();
  s.editMode = editor.editMode;
  s.cameraX = editor.cameraX, s.cameraY = editor.cameraY;
  s.cursorX = editor.cursorX, s.cursorY = editor.cursorY;
  s.paletteScroll = editor.paletteScroll;
  s.episodeNumber = editor.episodeNumber, s.mapNumber = editor.mapNumber;
  // Compared by pointer: another texture object counts as a change.
  s.currentTexture = editor.currentTexture;
  const TTile& brush = editor.brushTile;
  s.brushX = brush.x, s.brushY = brush.y, s.brushOrientation = brush.orientation;
  s.brushFlag = brush.flag, s.brushId = brush.id;
  s.thingFlag = editor.thingFlag, s.thingAngle = editor.thingAngle;
  s.largestId = editor.largestId;
  s.tiles = editor.tiles.Fingerprint();
  s.sectors = editor.sectors.Fingerprint();
  s.things = editor.things.Fingerprint();
  s.textureCount = editor.catalogue.Count();
  return s;
}

}  // namespace kelmar
