// The three map entities. Plain classes with public fields; each draws itself.
//
// texture: the image drawn and, for a name read from a map file that matches
// no texture, the kept name a save writes instead (texture_ref.h).
#pragma once
#include <cstdint>

#include "map/layer_style.h"
#include "map/outline_sheet.h"
#include "map/texture_ref.h"
#include "platform/image.h"

namespace kelmar {

class Canvas;
class DrawInterrupt;

// One wall cell.
class TTile {
 public:
  int x = 0;
  int y = 0;
  int orientation = 0;  // outline frame; 13 is added when flag is nonzero
  TextureRef texture;
  int textureIndex = 0;
  uint8_t flag = 0;
  uint8_t id = 0;

  // Texture stretched over the 16 x 16 cell, outline, id when nonzero, in
  // white at the style's alpha; nothing drawn when the layer is hidden.
  void Render(Canvas& canvas, const LayerStyle& style, const Image& linesImage) const;
  // Only the id, exactly as Render draws it, with the same colour, alpha and
  // scale left in force: what Render changes beyond its texture and outline.
  void RenderNumber(Canvas& canvas, const LayerStyle& style) const;
  // The colour and alpha Render sets first and leaves in force.
  static Ink InkOf(const LayerStyle& style) { return {255, 255, 255, style.DrawnAlpha()}; }
  // The frame of the lines image Render draws as the outline: yellow ones
  // for any nonzero flag.
  int OutlineFrame() const { return flag != 0 ? orientation + kYellowFrameOffset : orientation; }

 private:
  void DrawNumber(Canvas& canvas) const;
};

// One floor (class 0) or ceiling (class 1) rectangle.
class TSector {
 public:
  int sectorClass = 0;  // "class" in the map file: 0 floor, 1 ceiling, others never drawn
  int x = 0;
  int y = 0;
  int x1 = 0;
  int y1 = 0;
  TextureRef texture;
  int textureIndex = 0;
  uint8_t lightLevel = 255;

  // Quarter-size copies of the texture on a 16-pixel pitch, to the right of
  // and below (x, y), |x1 - x| by |y1 - y|, row by row, each row left to
  // right, in the grey of the light level; a hidden layer sets alpha 0 and
  // draws nothing. The caller passes the style of the sector's layer (floors
  // for class 0, ceilings for class 1). Shown with a
  // texture whose frame 0 is wholly opaque (FrameZeroOpaque), each copy is
  // drawn only where no later copy covers it, which leaves every pixel as
  // drawing them all would; any other texture draws every copy that can
  // reach the window: as one grid of copies (Canvas::DrawImageGrid) where a
  // pixel can lie under more than 16 of them, else whole, one by one. With
  // `interrupt`, the work is counted there and the drawing ends early once
  // it says stop.
  void Render(Canvas& canvas, const LayerStyle& style, DrawInterrupt* interrupt = nullptr) const;
  // Whether Render draws its copies as one grid (DrawImageGrid) in `style`,
  // and nothing else.
  bool DrawsAsOneGrid(const LayerStyle& style) const;
  // The colour and alpha Render sets first and leaves in force.
  Ink InkOf(const LayerStyle& style) const { return {lightLevel, lightLevel, lightLevel, style.DrawnAlpha()}; }
};

// One placed object.
class TThing {
 public:
  int x = 0;
  int y = 0;
  uint8_t flag = 0;
  uint8_t angle = 0;  // eighths of a turn: 0 right, 2 down, 4 left, 6 up
  TextureRef texture;
  int textureIndex = 0;

  // Texture, blue outline, flag number in yellow, facing line; at the
  // style's alpha, nothing drawn when the layer is hidden.
  void Render(Canvas& canvas, const LayerStyle& style, const Image& linesImage) const;
  // The colour and alpha Render sets first and leaves in force (the flag's
  // yellow is set back to white).
  static Ink InkOf(const LayerStyle& style) { return {255, 255, 255, style.DrawnAlpha()}; }
};

}  // namespace kelmar
