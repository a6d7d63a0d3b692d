// The whole editor state, under the names every part of the program reads and
// writes it by. One Editor lives for the run; nothing here draws or reads input.
// The tools (tools/) work on this state too, which is why it sits in a header of
// its own that includes nothing above map/ and catalogue/.
#pragma once
#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"
#include "map/entities.h"
#include "map/map_content.h"
#include "platform/editor_constants.h"
#include "platform/image.h"

namespace kelmar {

// The edit modes. Each one's key, and what it does and shows, is its row in
// editor/edit_modes.cpp; nothing else lists them.
enum class EditMode { kTiles, kCeilings, kFloors, kThings };

class MapFileListener;  // editor/map_io.h

// The map lists `tiles`, `sectors` and `things` come from MapContent: the map
// reader replaces them (U), the tools add and remove entities.
struct Editor : MapContent {
  // The mode keys set it (1-4 today). Chooses the tool, the marker, the
  // panel and how each layer shows (edit_modes.h).
  EditMode editMode = EditMode::kTiles;
  // 1 while the palette shows instead of the map view; Tab, a palette click.
  int paletteOpen = 0;
  // World pixel at the window's top-left corner; W A S D move it, R resets it.
  int cameraX = 0;
  int cameraY = 0;
  // Pixels the camera moves per frame: 6, or 12 while Left Shift is held
  // (set after moving, so a change shows from the next frame).
  int scrollSpeed = 6;
  // The cell under the pointer, set every frame before the tools run. In the
  // map view: the world corner of the 16-pixel cell. While the palette is
  // open: the corner of the 64-pixel palette cell, in palette pixels.
  int cursorX = 0;
  int cursorY = 0;
  // Palette pixels scrolled past the top; W/S in the palette, never below 0.
  int paletteScroll = 0;
  // The map O saves and U loads: maps/E<episodeNumber>M<mapNumber>.qm.
  // Period/comma and M/N step them, wrapping as bytes.
  uint8_t episodeNumber = 1;
  uint8_t mapNumber = 1;

  // The texture catalogue, filled once at start-up and owned for the run;
  // entities, the brush and currentTexture point into it.
  Catalogue catalogue;

  // The selected texture and its catalogue position, always set together:
  // start-up (first texture), the tools' picks and the palette's click.
  const Image* currentTexture = nullptr;
  int currentTextureIndex = 0;
  // The tile brush: painted tiles are copies of it. The tile tool's keys and
  // picks change it; both tools move it to the cursor with the current texture
  // every step, and the sector tool also resets its orientation.
  TTile brushTile;
  // Flag and facing (eighths of a turn) given to new things; the thing tool's
  // keys and picks.
  uint8_t thingFlag = 0;
  uint8_t thingAngle = 0;
  // Highest tile id in the map; the map view's drawing (editor/map_view)
  // recomputes it every frame the map view shows.
  int largestId = 0;
  // The lists' change count (MapChanges) when they last matched a map file,
  // saved or loaded: the lists hold unsaved edits while it differs.
  uint64_t changesOnDisk = 0;
  // ContentHashText (map/map_history.h) of the map file bytes the lists
  // last matched, loaded or saved under any name; empty while they hold
  // edits of an empty map.
  std::string diskBase;
  // Told before U replaces the lists and after O wrote them (the recovery
  // snapshots); may be null.
  MapFileListener* mapFiles = nullptr;

  // The built-in grid cell and the 28-frame outline sheet, decoded at start-up.
  Image gridImage;
  Image linesImage;

  // Folder holding textures/ and maps/; empty means the working directory.
  std::string workDir;
};

}  // namespace kelmar
