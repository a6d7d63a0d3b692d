// Editors for the benchmarks: built-in images, a synthetic catalogue, and
// maps filled the way the benchmarks need.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/startup.h"
#include "platform/image.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/map_builders.h"

namespace kelmar {

namespace bench {

// A w x h opaque texture with a little pattern, so nothing is uniform.
inline Image PatternImage(int w, int h, uint32_t seed) {
  Image image = MakeImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.PixelAt(x, y);
      p[0] = static_cast<uint8_t>(seed * 53 + x * 4);
      p[1] = static_cast<uint8_t>(seed * 97 + y * 4);
      p[2] = static_cast<uint8_t>(seed * 151 + (x ^ y));
      p[3] = 255;
    }
  return image;
}

// An editor as start-up leaves it, with `textures` 64 x 64 textures named t0, t1, ...
inline std::unique_ptr<Editor> MakeBenchEditor(int textures = 8) {
  std::vector<std::string> names;
  for (int i = 0; i < textures; ++i) names.push_back("t" + std::to_string(i));
  auto editor = std::make_unique<Editor>();
  StartEditor(*editor, MakeCatalogue(names, [](int i) { return PatternImage(64, 64, static_cast<uint32_t>(i)); }));
  return editor;
}

// Entity i of a benchmark map takes texture i, wrapping around the catalogue.
inline int TextureIndexOf(const Editor& e, int i) { return i % static_cast<int>(e.catalogue.textureImages.size()); }
inline const Image* TextureOf(const Editor& e, int i) {
  return e.catalogue.textureImages[static_cast<size_t>(i) % e.catalogue.textureImages.size()].get();
}

inline void AddTile(Editor& e, int x, int y, int i) {
  const auto flag = static_cast<uint8_t>(i % 3 == 0), id = static_cast<uint8_t>(i % 40);
  e.tiles.Append(MakeTile(x, y, TextureIndexOf(e, i), e, flag, id));
}

inline void AddSector(Editor& e, int cls, int x, int y, int x1, int y1, int i) {
  e.sectors.Append(MakeSector(cls, x, y, x1, y1, TextureIndexOf(e, i), e));
}

inline void AddThing(Editor& e, int x, int y, int i) {
  e.things.Append(MakeThing(x, y, TextureIndexOf(e, i), e, static_cast<uint8_t>(i), static_cast<uint8_t>(i % 8)));
}

// Window cells at camera (0, 0): 48 x 36.
constexpr int kWindowColumns = 768 / 16;
constexpr int kWindowRows = 576 / 16;

// Every window cell gets a tile, a floor, a ceiling and a thing.
inline void FillWindow(Editor& e) {
  int i = 0;
  for (int r = 0; r < kWindowRows; ++r)
    for (int c = 0; c < kWindowColumns; ++c, ++i) {
      AddSector(e, 0, c * 16, r * 16, c * 16 + 16, r * 16 + 16, i);
      AddTile(e, c * 16, r * 16, i);
      AddSector(e, 1, c * 16, r * 16, c * 16 + 16, r * 16 + 16, i + 1);
      AddThing(e, c * 16, r * 16, i);
    }
}

// n more entities, a third of each kind, on cells of a square region well
// away from the window (to its right and below), one per cell and kind.
inline void AddOffscreen(Editor& e, int64_t n) {
  const int64_t perKind = n / 3;
  int64_t side = 1;
  while (side * side < perKind) ++side;
  for (int64_t i = 0; i < perKind; ++i) {
    const int x = 4096 + static_cast<int>(i % side) * 16, y = 4096 + static_cast<int>(i / side) * 16;
    const int k = static_cast<int>(i);
    AddTile(e, x, y, k);
    AddSector(e, static_cast<int>(i % 2), x, y, x + 16, y + 16, k);
    AddThing(e, x, y, k);
  }
}

// n floors 100 pixels square (too large for the cell index), spread over a
// square region well away from the window, one per 128-pixel cell.
inline void AddLargeOffscreen(Editor& e, int64_t n) {
  int64_t side = 1;
  while (side * side < n) ++side;
  for (int64_t i = 0; i < n; ++i) {
    const int x = 8192 + static_cast<int>(i % side) * 128, y = 8192 + static_cast<int>(i / side) * 128;
    AddSector(e, 0, x, y, x + 100, y + 100, static_cast<int>(i));
  }
}

}  // namespace bench

}  // namespace kelmar
