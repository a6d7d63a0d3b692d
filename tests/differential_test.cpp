// The editor as built (indexed lists, culled drawing) against a plain
// reference kept here: lists as vectors, tools and map layers that walk
// everything, written from the editing and drawing rules. Both run the same
// random input on the same random map; after every frame the lists (in
// order), largestId, the tool state and every pixel must agree.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/palette_screen.h"
#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/grid.h"
#include "editor/overlay.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "platform/canvas.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/test_editor.h"
#include "view/map_painter.h"
#include "tools/sector_tool.h"
#include "tools/thing_tool.h"
#include "tools/tile_tool.h"

using namespace kelmar;

namespace {

// ------------------------------------------------------------ reference --

struct Reference {
  Editor state;  // everything but the lists, which live in the vectors below
  // The vectors keep list order: erase_if keeps the survivors in place and new entries are pushed
  // on the end. ExpectSameList compares in that order, so a replaced entry must move to the back
  // here just as in the real lists.
  std::vector<TTile> tiles;
  std::vector<TSector> sectors;
  std::vector<TThing> things;
};

// Exact equality on both coordinates, so an off-grid entry only matches a cursor at exactly the
// same point.
bool At(int x, int y, int cx, int cy) { return x == cx && y == cy; }

void ReferenceTileStep(Reference& r, Input& in) {
  Editor& e = r.state;
  // Only texture and position are refreshed from the editor each frame; orientation, flag and id
  // stay on brushTile between frames and change only through picking or the F, G, Z and X keys.
  TTile& brush = e.brushTile;
  brush.texture = e.currentTexture;
  brush.textureIndex = e.currentTextureIndex;
  brush.x = e.cursorX;
  brush.y = e.cursorY;
  const bool left = in.MouseHeld(kMouseLeft), right = in.MouseHeld(kMouseRight);
  const bool shift = in.KeyHeld(kKeyLeftShift);
  auto atCursor = [&](const TTile& t) { return At(t.x, t.y, e.cursorX, e.cursorY); };
  // Held, not hit: erasing and painting repeat every frame the button stays down, while picking
  // below happens only on the frame of the press.
  if ((left || right) && shift) {
    std::erase_if(r.tiles, atCursor);
  } else if (left) {
    // Erase first, then append, so painting over an existing tile moves its replacement to the end
    // of the list.
    std::erase_if(r.tiles, atCursor);
    r.tiles.push_back(brush);
  } else if (in.MouseHits(kMouseRight)) {
    // No break: a loaded map can hold several tiles at one spot (Position repeats positions), and
    // then the last one in list order decides what is picked.
    for (const TTile& t : r.tiles) {
      if (!atCursor(t)) continue;
      brush.orientation = t.orientation;
      brush.texture = t.texture;
      brush.textureIndex = t.textureIndex;
      brush.flag = t.flag;
      brush.id = t.id;
      e.currentTexture = t.texture;
      e.currentTextureIndex = t.textureIndex;
    }
  }
  // Applied after the edit, so a tile painted in this frame still carries the old flag and id.
  if (in.KeyHits(kKeyF)) --brush.flag;
  if (in.KeyHits(kKeyG)) ++brush.flag;
  if (in.KeyHits(kKeyZ)) --brush.id;
  if (in.KeyHits(kKeyX)) ++brush.id;
}

void ReferenceSectorStep(Reference& r, Input& in) {
  Editor& e = r.state;
  e.brushTile.texture = e.currentTexture;
  e.brushTile.textureIndex = e.currentTextureIndex;
  e.brushTile.x = e.cursorX;
  e.brushTile.y = e.cursorY;
  // Unlike the tile step, orientation is reset every frame.
  e.brushTile.orientation = 0;
  // Only the ceilings and floors modes reach here, so floors work on class 0 and ceilings on class
  // 1.
  const int cls = e.editMode == EditMode::kCeilings ? 1 : 0;
  // Widened so the cx + 8 below cannot wrap for a cursor near INT_MAX.
  const int64_t cx = e.cursorX, cy = e.cursorY;
  const bool left = in.MouseHeld(kMouseLeft), right = in.MouseHeld(kMouseRight);
  const bool shift = in.KeyHeld(kKeyLeftShift);
  // Shift erasing needs an exact top-left match in the current class; painting below is guarded by
  // !shift, so both can never happen in one frame.
  if ((left || right) && shift)
    std::erase_if(r.sectors, [&](const TSector& s) { return s.sectorClass == cls && s.x == cx && s.y == cy; });
  if (left && !shift) {
    // Half-open box test. A sector with x1 < x or zero size contains no point, so painting never
    // removes it.
    std::erase_if(r.sectors, [&](const TSector& s) {
      return s.sectorClass == cls && s.x <= cx && cx < s.x1 && s.y <= cy && cy < s.y1;
    });
    TSector s;
    s.sectorClass = cls;
    // Taken from pointer plus camera, not from the cursor. Division truncates toward zero, so a
    // sum of -20 gives -16 and a sum of -5 gives 0.
    s.x = static_cast<int>((int64_t{in.PointerX()} + e.cameraX) / 16 * 16);
    s.y = static_cast<int>((int64_t{in.PointerY()} + e.cameraY) / 16 * 16);
    s.x1 = s.x + 16;
    s.y1 = s.y + 16;
    s.texture = e.currentTexture;
    s.textureIndex = e.currentTextureIndex;
    r.sectors.push_back(s);
  } else if (right && !shift) {
    for (const TSector& s : r.sectors) {
      // Closed box around the cell centre (cursor + 8); as with tiles, the last match in list
      // order wins.
      if (s.sectorClass == cls && s.x <= cx + 8 && cx + 8 <= s.x1 && s.y <= cy + 8 && cy + 8 <= s.y1) {
        e.currentTexture = s.texture;
        e.currentTextureIndex = s.textureIndex;
      }
    }
  }
}

void ReferenceThingStep(Reference& r, Input& in) {
  Editor& e = r.state;
  auto atCursor = [&](const TThing& t) { return At(t.x, t.y, e.cursorX, e.cursorY); };
  if (in.KeyHeld(kKeyLeftShift)) {
    // Left click is checked first; a right click erases only when there was no left click in this
    // frame.
    int hits = in.MouseHits(kMouseLeft);
    if (hits == 0) hits = in.MouseHits(kMouseRight);
    if (hits) std::erase_if(r.things, atCursor);
  } else if (in.MouseHits(kMouseLeft)) {
    // Replaces any thing at exactly the cursor, and the new one goes to the end.
    std::erase_if(r.things, atCursor);
    TThing t;
    t.x = e.cursorX;
    t.y = e.cursorY;
    t.flag = e.thingFlag;
    t.angle = e.thingAngle;
    t.texture = e.currentTexture;
    t.textureIndex = e.currentTextureIndex;
    r.things.push_back(t);
  } else if (in.MouseHits(kMouseRight)) {
    for (const TThing& t : r.things) {
      if (!atCursor(t)) continue;
      e.thingFlag = t.flag;
      e.currentTexture = t.texture;
      e.currentTextureIndex = t.textureIndex;
      e.thingAngle = t.angle;
    }
  }
  if (in.KeyHits(kKeyF)) --e.thingFlag;
  if (in.KeyHits(kKeyG)) ++e.thingFlag;
  if (in.KeyHits(kKeyRight)) ++e.thingAngle;
  if (in.KeyHits(kKeyLeft)) --e.thingAngle;
  // C++ % keeps the sign of the dividend: from 0, pressing Left gives -1 % 8 = -1, so the angle
  // ranges over -7 to 7.
  e.thingAngle %= 8;
}

// Every copy of the sector, except those lying thousands of pixels outside
// the window, which no texture (a quarter of at most 16384) can bring back in.
void ReferenceSectorRender(const TSector& s, Canvas& canvas, int mode) {
  canvas.SetColor(s.lightLevel, s.lightLevel, s.lightLevel);
  // Every sector is hidden in modes 0 and 3; floor sectors (class 0) are also hidden in ceilings
  // mode, and ceiling sectors (class 1) in floors mode.
  const bool hidden = mode == 0 || mode == 3 || (s.sectorClass == 0 && mode == 1) || (s.sectorClass == 1 && mode == 2);
  canvas.SetAlpha(hidden ? 0.0f : 1.0f);
  // At a quarter scale a 64-pixel texture fills one 16-pixel cell, while the 300-wide texture
  // spills 75 pixels across its neighbours.
  canvas.SetScale(0.25f, 0.25f);
  if (s.texture && !hidden) {  // alpha 0 leaves every pixel as it is
    // The sizes are taken in 64 bits, so INT_MIN to INT_MAX spans 2^32 - 1 without overflow.
    // Inverted sectors still draw rightward from s.x: x = 100, x1 = 60 gives w = 40 and copies at
    // 100, 116 and 132.
    const int64_t w = std::llabs(int64_t{s.x1} - s.x), h = std::llabs(int64_t{s.y1} - s.y);
    // The canvas origin is the negated camera, so this is the camera position.
    const int64_t viewX = static_cast<int64_t>(-canvas.OriginX()), viewY = static_cast<int64_t>(-canvas.OriginY());
    constexpr int64_t kFar = 8192;
    // (w - 1) / 16 truncates toward zero, so w = 0 or w = 1 still draws one column and w = 17
    // draws two. c0 skips columns that lie more than kFar left of the view.
    const int64_t c0 = std::max<int64_t>(0, (viewX - kFar - s.x) / 16), c1 = std::min((w - 1) / 16, (viewX + kFar - s.x) / 16);
    const int64_t r0 = std::max<int64_t>(0, (viewY - kFar - s.y) / 16), r1 = std::min((h - 1) / 16, (viewY + kFar - s.y) / 16);
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c)
        canvas.DrawImage(*s.texture, 0, static_cast<float>(s.x + 16 * c), static_cast<float>(s.y + 16 * r));
  }
  canvas.SetScale(1, 1);
}

void ReferenceDrawMap(Reference& r, Canvas& canvas) {
  // Class 2 sectors, which maps may contain, are never drawn by either loop.
  const int mode = static_cast<int>(r.state.editMode);  // 0 tiles, 1 ceilings, 2 floors, 3 things
  for (const TSector& s : r.sectors)
    if (s.sectorClass == 0) ReferenceSectorRender(s, canvas, mode);
  // Recomputed from scratch while drawing, so it reflects this frame's edits; an empty tile list
  // gives 0, and id 255 never counts.
  r.state.largestId = 0;
  for (const TTile& t : r.tiles) {
    if (t.id > r.state.largestId && t.id != 255) r.state.largestId = t.id;
    // Outside tiles mode the tiles are drawn faded at alpha 0.3.
    t.Render(canvas, LayerStyle{.alpha = mode == 0 ? 1.0f : 0.3f}, r.state.linesImage);
  }
  // Ceiling sectors are drawn over the tiles, floor sectors under them.
  for (const TSector& s : r.sectors)
    if (s.sectorClass == 1) ReferenceSectorRender(s, canvas, mode);
  // Things are drawn at full style in every mode.
  for (const TThing& t : r.things) t.Render(canvas, LayerStyle{}, r.state.linesImage);
}

// Same order as the real frame: clear the canvas, let the open palette take the whole frame with
// no map edit or drawing, handle the view keys, run one tool, then draw.
void ReferenceFrame(Reference& r, Input& in, Canvas& canvas) {
  Editor& e = r.state;
  canvas.Clear();
  if (e.paletteOpen) {
    PaletteStep(e, in, canvas);
    return;
  }
  MapViewKeys(e, in);
  if (e.editMode == EditMode::kTiles) ReferenceTileStep(r, in);
  else if (e.editMode == EditMode::kThings) ReferenceThingStep(r, in);
  else ReferenceSectorStep(r, in);
  canvas.SetBlend(true);
  // Widening before negation avoids overflowing int; the float cast rounds positions near 2^30.
  canvas.SetOrigin(static_cast<float>(-int64_t{e.cameraX}), static_cast<float>(-int64_t{e.cameraY}));
  DrawBackgroundGrid(e, canvas);
  ReferenceDrawMap(r, canvas);
  canvas.SetColor(255, 0, 255);
  // A hidden sector leaves alpha at 0, so the alpha is reset before the markers are drawn.
  canvas.SetAlpha(1);
  if (e.editMode == EditMode::kTiles) DrawTileMarker(e, canvas);
  else if (e.editMode == EditMode::kThings) DrawThingMarker(e, canvas);
  else DrawSectorMarker(e, canvas);
  if (e.editMode == EditMode::kThings) DrawThingPanel(e, canvas);
  else DrawTexturePanel(e, canvas);
  DrawStatusOverlay(e, canvas);
}

// ------------------------------------------------------------ the inputs --

const std::vector<std::string> kNames = {"brick", "moss", "lamp", "wide", "tiny", "glass"};

// The test editor's three 64 x 64 textures plus a wide one (its quarter
// copies overlap and make sectors large), a tiny one and a translucent one.
Editor MakeEditor() {
  // Slots follow kNames; slots 0 to 2 are the test editor's textures and slots 3 to 5 are
  // replaced.
  return EditorWith(MakeCatalogue(kNames, [](int i) {
    switch (i) {
      case 3: return SolidImage(300, 40, 220, 30, 30);
      case 4: return SolidImage(8, 8, 30, 220, 30);
      case 5: return SolidImage(64, 64, 30, 30, 220, 120);
      default: return TestTexture(i);
    }
  }));
}

struct World {
  int64_t x, y;  // where the camera starts
};

// Inclusive on both ends, so Pick(rng, 0, 9) yields 0 to 9; it needs hi >= lo.
int Pick(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

// A position near the camera: mostly on the grid, some off it, some repeated.
std::pair<int64_t, int64_t> Position(std::mt19937& rng, const World& w, std::pair<int64_t, int64_t>& previous) {
  // 1 in 10 repeats the previous position (duplicate entries), 2 in 10 are off the grid, and the
  // rest are snapped to 16. Kind 9 is also shifted by a multiple of 100000, which can be zero.
  const int kind = Pick(rng, 0, 9);
  if (kind == 0) return previous;
  int64_t x = w.x + Pick(rng, -900, 1500), y = w.y + Pick(rng, -900, 1200);
  if (kind > 2) x = x / 16 * 16, y = y / 16 * 16;
  if (kind == 9) x += Pick(rng, -3, 3) * 100000;  // far off-screen
  previous = {x, y};
  return previous;
}

std::string RandomMapText(std::mt19937& rng, const World& w) {
  std::pair<int64_t, int64_t> previous{w.x, w.y};
  // 1 in 12 names match no texture.
  auto name = [&] { return rng() % 12 == 0 ? std::string("nothing") : kNames[rng() % kNames.size()]; };
  // Each section is a header, a count, then one comma-separated record per line, all ending in
  // CRLF.
  std::string text = "TILES\r\n";
  const int tiles = Pick(rng, 0, 300);
  text += std::to_string(tiles) + "\r\n";
  for (int i = 0; i < tiles; ++i) {
    const auto [x, y] = Position(rng, w, previous);
    text += std::to_string(x) + "," + std::to_string(y) + ",0," + name() + "," +
            std::to_string(rng() % 3 ? 0 : Pick(rng, 1, 255)) + "," +
            std::to_string(rng() % 4 ? Pick(rng, 0, 40) : Pick(rng, 200, 255)) + "\r\n";
  }
  text += "SECTORS\r\n";
  const int sectors = Pick(rng, 0, 120);
  text += std::to_string(sectors) + "\r\n";
  for (int i = 0; i < sectors; ++i) {
    auto [x, y] = Position(rng, w, previous);
    int64_t x1 = x + 16, y1 = y + 16;
    // Sectors default to 16 x 16; the cases give odd or inverted sizes, long strips and zero size.
    switch (Pick(rng, 0, 6)) {
      case 0: x1 = x + Pick(rng, -40, 90), y1 = y + Pick(rng, -40, 90); break;  // odd sizes, x1 < x
      case 1: x1 = x + Pick(rng, 100, 3000), y1 = y + Pick(rng, 0, 200); break;
      // Only one time in four does this case become a strip from INT_MIN to INT_MAX, 20 high;
      // otherwise the sector keeps the default size.
      case 2: if (rng() % 4 == 0) x = INT_MIN, y = w.y + Pick(rng, -100, 600), x1 = INT_MAX, y1 = y + 20; break;
      case 3: x1 = x, y1 = y; break;
      default: break;
    }
    // Class 2 one time in ten, otherwise 0 or 1.
    const int cls = rng() % 10 == 0 ? 2 : Pick(rng, 0, 1);
    text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x1) + "," + std::to_string(y1) + "," +
            std::to_string(cls) + "," + name() + "\r\n";
  }
  text += "THINGS\r\n";
  const int things = Pick(rng, 0, 150);
  text += std::to_string(things) + "\r\n";
  for (int i = 0; i < things; ++i) {
    const auto [x, y] = Position(rng, w, previous);
    text += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(Pick(rng, 0, 255)) + "," + name() + "," +
            std::to_string(Pick(rng, 0, 255)) + "\r\n";
  }
  return text;
}

// One frame's worth of random events, the same for both editors. Keys and
// buttons are held across frames; O and U stay out (the map file is compared
// separately).
void QueueRandomFrame(std::mt19937& rng, ScriptedInput& a, ScriptedInput& b) {
  // Each event is drawn from rng once and queued to both inputs, so the two streams stay
  // identical.
  auto both = [&](auto queue) {
    queue(a);
    queue(b);
  };
  // The pointer moves one frame in three; one time in ten of those it goes outside the ranges 0 to
  // 767 and 0 to 575.
  if (rng() % 3 == 0) {
    const bool outside = rng() % 10 == 0;
    const int x = outside ? Pick(rng, -200, 1000) : Pick(rng, 0, 767), y = outside ? Pick(rng, -200, 800) : Pick(rng, 0, 575);
    both([&](ScriptedInput& in) { in.QueuePointer(x, y); });
  }
  // Left shift is listed twice, so it is drawn twice as often as any other key.
  static const int kKeys[] = {kKeyLeftShift, kKeyLeftShift, kKeyA, kKeyD, kKeyW, kKeyS, kKeyF, kKeyG, kKeyZ,
                              kKeyX, kKeyLeft, kKeyRight, kKeyR, kKey1, kKey2, kKey3, kKey4, kKeyTab};
  // Zero to two key events per frame, each a down, an up or a press.
  for (int i = Pick(rng, 0, 2); i > 0; --i) {
    const int key = kKeys[rng() % std::size(kKeys)];
    const int how = Pick(rng, 0, 2);
    both([&](ScriptedInput& in) { how == 0 ? in.QueueKeyDown(key) : how == 1 ? in.QueueKeyUp(key) : in.QueueKeyPress(key); });
  }
  if (rng() % 2 == 0) {
    const int button = Pick(rng, 1, 2);
    const int how = Pick(rng, 0, 2);
    both([&](ScriptedInput& in) {
      how == 0 ? in.QueueButtonDown(button) : how == 1 ? in.QueueButtonUp(button) : in.QueueButtonClick(button);
    });
  }
}

// ------------------------------------------------------------ comparing --

int SlotOf(const Editor& e, const Image* image) {
  // Each editor builds its own catalogue, so raw image pointers differ between them; textures are
  // compared by slot instead. A null pointer or an image outside the catalogue gives -1.
  for (size_t i = 0; i < e.catalogue.textureImages.size(); ++i)
    if (e.catalogue.textureImages[i].get() == image) return static_cast<int>(i);
  return -1;
}

auto Key(const Editor& e, const TTile& t) {
  return std::tuple(t.x, t.y, t.orientation, SlotOf(e, t.texture), t.textureIndex, t.flag, t.id);
}
auto Key(const Editor& e, const TSector& s) {
  return std::tuple(s.sectorClass, s.x, s.y, s.x1, s.y1, SlotOf(e, s.texture), s.textureIndex, s.lightLevel);
}
auto Key(const Editor& e, const TThing& t) {
  return std::tuple(t.x, t.y, t.flag, t.angle, SlotOf(e, t.texture), t.textureIndex);
}

template <class T>
void ExpectSameList(const Editor& real, const MapList<T>& list, const Editor& ref, const std::vector<T>& want,
                    const char* what) {
  std::vector<T> got;
  // The real list is copied in ForEach order, and the copy is compared entry by entry against the
  // reference vector.
  list.ForEach([&](const T& e) { got.push_back(e); });
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Key(real, got[i]), Key(ref, want[i])) << what << " entry " << i;
}

void ExpectSameState(const Editor& real, const Reference& r) {
  const Editor& ref = r.state;
  ExpectSameList(real, real.tiles, ref, r.tiles, "tiles");
  ExpectSameList(real, real.sectors, ref, r.sectors, "sectors");
  ExpectSameList(real, real.things, ref, r.things, "things");
  ASSERT_EQ(real.largestId, ref.largestId);
  ASSERT_EQ(std::tuple(real.editMode, real.paletteOpen, real.cameraX, real.cameraY, real.cursorX, real.cursorY),
            std::tuple(ref.editMode, ref.paletteOpen, ref.cameraX, ref.cameraY, ref.cursorX, ref.cursorY));
  ASSERT_EQ(std::tuple(SlotOf(real, real.currentTexture), real.currentTextureIndex, real.thingFlag, real.thingAngle),
            std::tuple(SlotOf(ref, ref.currentTexture), ref.currentTextureIndex, ref.thingFlag, ref.thingAngle));
  ASSERT_EQ(Key(real, real.brushTile), Key(ref, ref.brushTile));
}

// First differing pixel, for the failure message.
std::string FirstDifference(const Canvas& a, const Canvas& b) {
  // Scans row by row, so the reported pixel is the first one in reading order.
  for (int y = 0; y < Canvas::kHeight; ++y)
    for (int x = 0; x < Canvas::kWidth; ++x)
      if (a.RgbAt(x, y) != b.RgbAt(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.RgbAt(x, y)) +
               " vs " + std::to_string(b.RgbAt(x, y));
  return "none";
}

void RunSeed(uint32_t seed, const World& world, int frames) {
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const std::string map = RandomMapText(rng, world);

  Editor real = MakeEditor();
  Reference ref{MakeEditor(), {}, {}, {}};
  ReadMapBytes(real, reinterpret_cast<const uint8_t*>(map.data()), map.size());
  ReadMapBytes(ref.state, reinterpret_cast<const uint8_t*>(map.data()), map.size());
  // After the copy, the reference editor's own lists are cleared, so only the vectors hold its
  // entries.
  ref.state.tiles.ForEach([&](const TTile& t) { ref.tiles.push_back(t); });
  ref.state.sectors.ForEach([&](const TSector& s) { ref.sectors.push_back(s); });
  ref.state.things.ForEach([&](const TThing& t) { ref.things.push_back(t); });
  ref.state.tiles.Clear();
  ref.state.sectors.Clear();
  ref.state.things.Clear();
  for (Editor* e : {&real, &ref.state}) {
    // Set after reading, so the camera always starts at the World position whatever the map held.
    e->cameraX = static_cast<int>(world.x);
    e->cameraY = static_cast<int>(world.y);
    // Seeds 1 to 12 start in each of the four modes three times, and seeds 101 to 104 start once
    // in each.
    e->editMode = static_cast<EditMode>(seed % 4);
  }

  ScriptedInput realInput, refInput;
  Canvas realCanvas, refCanvas;
  MapPainter painter;  // kept across frames, as the frame loop keeps it
  for (int frame = 0; frame < frames; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame << " mode " << static_cast<int>(real.editMode));
    QueueRandomFrame(rng, realInput, refInput);
    RunFrame(real, painter, realInput, realCanvas);
    ReferenceFrame(ref, refInput, refCanvas);
    ExpectSameState(real, ref);
    // Four bytes per pixel, compared over the whole canvas.
    ASSERT_EQ(std::memcmp(realCanvas.Pixels(), refCanvas.Pixels(), Canvas::kWidth * Canvas::kHeight * 4), 0)
        << FirstDifference(realCanvas, refCanvas);
  }

  // The lists save to the same bytes as the reference's, appended plainly.
  Editor plain = MakeEditor();
  plain.unresolvedNames = ref.state.unresolvedNames;  // names the map gave that match no texture
  // Appending in reference order gives the saved bytes the real lists must produce.
  for (const TTile& t : ref.tiles) plain.tiles.Append(t);
  for (const TSector& s : ref.sectors) plain.sectors.Append(s);
  for (const TThing& t : ref.things) plain.things.Append(t);
  EXPECT_EQ(SerializeMap(real), SerializeMap(plain));
}

TEST(Differential, RandomMapsAndInputNearTheOrigin) {
  // Twelve seeds of 60 frames each, with the camera at the origin.
  for (uint32_t seed = 1; seed <= 12; ++seed) RunSeed(seed, {0, 0}, 60);
}

TEST(Differential, RandomMapsAndInputFarFromTheOrigin) {
  // Floats carry these positions to the canvas with 7 bits of rounding.
  for (uint32_t seed = 101; seed <= 104; ++seed) RunSeed(seed, {1 << 30, -(1 << 30) + 96}, 40);
}

}  // namespace
