// The whole editor state. Field names are the editor's vocabulary: every part
// of the program reads and writes them by these names.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/entities.h"
#include "map/map_list.h"
#include "platform/image.h"

constexpr int kModeTiles = 0;
constexpr int kModeCeilings = 1;
constexpr int kModeFloors = 2;
constexpr int kModeThings = 3;

constexpr int kCellSize = 16;

struct Editor {
  int editMode = kModeTiles;
  int paletteOpen = 0;
  int cameraX = 0;
  int cameraY = 0;
  int scrollSpeed = 6;
  int cursorX = 0;
  int cursorY = 0;
  int paletteScroll = 0;
  uint8_t episodeNumber = 1;
  uint8_t mapNumber = 1;

  // Texture catalogue: owned here for the whole run; entities point into it.
  std::vector<std::unique_ptr<const Image>> textureImages;
  std::vector<std::string> textureNames;
  // Name -> highest index with that name, built once after the scan.
  std::unordered_map<std::string, int> textureIndexByName;

  const Image* currentTexture = nullptr;
  int currentTextureIndex = 0;
  TTile brushTile;
  uint8_t thingFlag = 0;
  uint8_t thingAngle = 0;
  int largestId = 0;

  TileList tiles;
  SectorList sectors;
  ThingList things;

  Image gridImage;
  Image linesImage;

  // Folder holding textures/ and maps/; empty means the working directory.
  std::string workDir;
};
