// The map's picture: floors, tiles, ceilings, things, each layer in list
// order, only what can reach the window, each layer in the style it is
// given. One painter serves one map and is owned by whoever draws it frame
// after frame (the editor's frame loop, kelmar-render): it keeps what it
// found out about piles of tiles and things (square_piles.h) while the lists
// stay the same, and replays long piles (pile_replay.h), so a pile's pixels
// may come from a recording rather than from its entries' Render. Nothing it
// keeps is part of the picture: a fresh painter draws the same pixels.
#pragma once
#include "map/layer_style.h"
#include "map/map_content.h"
#include "platform/image.h"
#include "view/square_piles.h"

namespace kelmar {

class Canvas;
class DrawInterrupt;

class MapPainter {
 public:
  // Draws `map` onto `canvas`. The picture and the drawing state left
  // behind (colour and alpha of the last entity in layer order, as its
  // InkOf gives them) are those of drawing every entity; scale is left at
  // (1, 1) when the map holds any entity. Layers hidden by their style
  // draw nothing. Piles under the window cost what the window shows.
  // With `interrupt` (platform/draw_interrupt.h) the drawing may be given
  // up: it then returns false and the canvas holds a picture to drop.
  bool Draw(const MapContent& map, const LayerStyles& styles, const Image& linesImage, Canvas& canvas,
            DrawInterrupt* interrupt = nullptr);

 private:
  SquarePileMemo tiles_;
  SquarePileMemo things_;
};

}  // namespace kelmar
