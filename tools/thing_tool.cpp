#include "tools/thing_tool.h"

#include <cmath>
#include <numbers>
#include <string>

#include "map/outline_sheet.h"
#include "platform/editor_constants.h"
#include "editor/editor.h"
#include "platform/canvas.h"
#include "platform/input.h"
#include "platform/keys.h"

namespace kelmar {

namespace {

void PlaceThing(Editor& editor) {
  editor.things.RemoveAt(editor.cursorX, editor.cursorY);
  TThing thing;
  thing.x = editor.cursorX;
  thing.y = editor.cursorY;
  thing.flag = editor.thingFlag;
  thing.angle = editor.thingAngle;
  thing.texture = editor.currentTexture;
  thing.textureIndex = editor.currentTextureIndex;
  editor.things.Append(thing);
}

void PickThing(Editor& editor) {
  const TThing* picked = editor.things.LastAt(editor.cursorX, editor.cursorY);
  if (picked == nullptr) return;
  editor.thingFlag = picked->flag;
  editor.currentTexture = picked->texture;
  editor.currentTextureIndex = picked->textureIndex;
  editor.thingAngle = picked->angle;  // reduced to 0-7 at the end of the step
}

}  // namespace

void ThingToolStep(Editor& editor, Input& input) {
  // Clicks, not held buttons: each press acts once. A count that is not read
  // here stays for a later frame.
  if (input.KeyHeld(kKeyLeftShift)) {
    int hits = input.MouseHits(kMouseLeft);
    if (hits == 0) hits = input.MouseHits(kMouseRight);
    if (hits != 0) editor.things.RemoveAt(editor.cursorX, editor.cursorY);
  } else if (input.MouseHits(kMouseLeft) != 0) {
    PlaceThing(editor);
  } else if (input.MouseHits(kMouseRight) != 0) {
    PickThing(editor);
  }

  // Byte arithmetic: Left from 0 gives 255, which the reduction makes 7.
  if (input.KeyHits(kKeyF) != 0) --editor.thingFlag;
  if (input.KeyHits(kKeyG) != 0) ++editor.thingFlag;
  if (input.KeyHits(kKeyRight) != 0) ++editor.thingAngle;
  if (input.KeyHits(kKeyLeft) != 0) --editor.thingAngle;
  editor.thingAngle %= 8;
}

void DrawThingMarker(const Editor& editor, Canvas& canvas) {
  canvas.DrawImage(editor.linesImage, kFrameBlueSquare, static_cast<float>(editor.cursorX),
                   static_cast<float>(editor.cursorY));
}

void DrawThingPanel(const Editor& editor, Canvas& canvas) {
  // Fixed in the window: the origin is minus the camera, so add it back.
  const double left = editor.cameraX;
  const double top = editor.cameraY;
  canvas.SetColor(255, 255, 255);
  canvas.SetAlpha(1.0f);
  if (editor.currentTexture != nullptr)
    canvas.DrawImage(*editor.currentTexture, 0, static_cast<float>(left + 32), static_cast<float>(top + 24));

  // Facing: 32 pixels from the centre of a 64 x 64 texture at (32, 24).
  const double radians = 45.0 * editor.thingAngle * std::numbers::pi / 180.0;
  canvas.DrawLine(static_cast<float>(left + 64), static_cast<float>(top + 56),
                  static_cast<float>(left + 64 + 32 * std::cos(radians)),
                  static_cast<float>(top + 56 + 32 * std::sin(radians)));
  canvas.DrawText(static_cast<float>(left + 4), static_cast<float>(top + 96),
                  "FLAG: " + std::to_string(editor.thingFlag));
}

}  // namespace kelmar
