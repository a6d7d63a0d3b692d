// Whole-map pictures: the same pixels as the editor's own frames for the same
// camera, across the seams between canvases, enlarged exactly, and refused
// before allocating when too large.
#include "cli/render_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/map_tool_paths.h"
#include "cli/render_command.h"
#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/map_io.h"
#include "editor/startup.h"
#include "kelmar_version.h"
#include "map/map_file.h"
#include "platform/canvas.h"
#include "platform/decode.h"
#include "platform/encode.h"
#include "platform/file_reading.h"
#include "platform/scripted_input.h"
#include "tests/support/layers_by_hand.h"
#include "tests/support/test_editor.h"
#include "view/map_painter.h"
#include "cli/map_tool_paths.h"
#include "cli/render_command.h"
#include "kelmar_version.h"

using namespace kelmar;
namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(KELMAR_SOURCE_DIR) + "/demo";

Editor LoadDemo() {
  Editor editor;
  editor.workDir = kDemo;
  StartEditor(editor, {}, {});
  EXPECT_TRUE(LoadMap(editor));  // maps/E1M1.qm
  EXPECT_GT(editor.tiles.Count(), 0u);
  return editor;
}

uint32_t RgbAt(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = image.PixelAt(static_cast<int>(x), static_cast<int>(y));
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Compares frames against the picture where both show the same world pixel,
// reporting the first difference and how many there were.
class PixelComparison {
 public:
  PixelComparison(const Image& picture, const WorldRect& area) : picture_(picture), area_(area) {}

  void Compare(const Canvas& canvas, int64_t cameraX, int64_t cameraY, int left, int top, int right, int bottom) {
    for (int py = top; py < bottom; ++py) {
      for (int px = left; px < right; ++px) {
        const int64_t wx = cameraX + px, wy = cameraY + py;
        if (wx < area_.left || wx >= area_.right || wy < area_.top || wy >= area_.bottom) continue;
        ++compared_;
        const uint32_t want = canvas.RgbAt(px, py);
        const uint32_t got = RgbAt(picture_, wx - area_.left, wy - area_.top);
        if (want == got) continue;
        if (differences_++ == 0)
          first_ << "world (" << wx << "," << wy << "): picture 0x" << std::hex << got << ", editor 0x" << want;
      }
    }
  }
  void Expect(int64_t minimumCompared) const {
    EXPECT_EQ(differences_, 0) << "first difference at " << first_.str();
    EXPECT_GE(compared_, minimumCompared);
  }

 private:
  const Image& picture_;
  WorldRect area_;
  int64_t compared_ = 0;
  int differences_ = 0;
  std::ostringstream first_;
};

int64_t PixelCount(const WorldRect& a) { return (a.right - a.left) * (a.bottom - a.top); }

// In a RunFrame canvas the panel sits top left (texts down to y 176, the
// current texture at (32, 24), the cursor marker at the pointer, here (0, 0))
// and the status texts on the top and bottom rows. Everything else is map view.
constexpr int kFreeLeft = 200;
constexpr int kFreeTop = 20;
constexpr int kFreeBottom = 560;

// Runs the editor's whole frame at cameras whose free parts tile the area,
// so every pixel of the picture is compared with the editor's own.
void ExpectSameAsEditorFrames(Editor& editor, const Image& picture, const WorldRect& area, EditMode editMode) {
  ScriptedInput input;
  Canvas canvas;
  MapPainter painter;
  PixelComparison comparison(picture, area);
  for (int64_t cy = area.top - kFreeTop; cy < area.bottom; cy += kFreeBottom - kFreeTop) {
    for (int64_t cx = area.left - kFreeLeft; cx < area.right; cx += Canvas::kWidth - kFreeLeft) {
      editor.editMode = editMode;
      editor.paletteOpen = 0;
      editor.cameraX = static_cast<int>(cx);
      editor.cameraY = static_cast<int>(cy);
      RunFrame(editor, painter, input, canvas);
      ASSERT_EQ(editor.cameraX, cx);
      comparison.Compare(canvas, cx, cy, kFreeLeft, kFreeTop, Canvas::kWidth, kFreeBottom);
    }
  }
  comparison.Expect(PixelCount(area));
}

// Larger than one canvas in both directions, placed so that the canvas
// seams of the picture run through the demo rooms.
WorldRect SeamRegion(const Editor& editor) {
  const WorldRect map = DefaultRenderArea(editor);
  return {map.left - 700, map.top - 500, map.left - 700 + 2000, map.top - 500 + 1300};
}

TEST(RenderMap, DemoMapMatchesTheEditorsFramesInEachMode) {
  Editor editor = LoadDemo();
  struct Case {
    RenderLayers layers;
    EditMode editMode;
  };
  const Case cases[] = {{RenderLayers::kTiles, EditMode::kTiles},
                        {RenderLayers::kCeilings, EditMode::kCeilings},
                        {RenderLayers::kFloors, EditMode::kFloors},
                        {RenderLayers::kThings, EditMode::kThings}};
  for (const WorldRect& area : {DefaultRenderArea(editor), SeamRegion(editor)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.editMode)) + ", area width " + std::to_string(area.right - area.left));
      const Image picture = RenderMapArea(editor, area, 1, c.layers);
      ASSERT_EQ(picture.width, area.right - area.left);
      ASSERT_EQ(picture.height, area.bottom - area.top);
      ExpectSameAsEditorFrames(editor, picture, area, c.editMode);
    }
  }
}

TEST(RenderMap, AllLayersMatchEveryEntityDrawnAtFullStrength) {
  Editor editor = LoadDemo();
  const WorldRect area = SeamRegion(editor);
  const Image picture = RenderMapArea(editor, area, 1, RenderLayers::kAll);
  Canvas canvas;
  PixelComparison comparison(picture, area);
  // Reference windows offset from the picture's own, so seams differ.
  for (int64_t cy = area.top - 200; cy < area.bottom; cy += Canvas::kHeight)
    for (int64_t cx = area.left - 300; cx < area.right; cx += Canvas::kWidth) {
      DrawLayersByHand(editor, canvas, static_cast<int>(cx), static_cast<int>(cy));
      comparison.Compare(canvas, cx, cy, 0, 0, Canvas::kWidth, Canvas::kHeight);
    }
  comparison.Expect(PixelCount(area));

  // Full strength differs from every single mode somewhere: tiles are not
  // dimmed and floors and ceilings both show.
  const Image tilesOnly = RenderMapArea(editor, area, 1, RenderLayers::kTiles);
  EXPECT_NE(picture.rgba, tilesOnly.rgba);
}

TEST(RenderMap, ScaleRepeatsEveryPixel) {
  Editor editor = LoadDemo();
  const WorldRect map = DefaultRenderArea(editor);
  // Wider than one canvas, so the copy from each window is scaled too.
  const WorldRect area{map.left, map.top, map.left + 800, map.top + 100};
  const Image one = RenderMapArea(editor, area, 1, RenderLayers::kAll);
  const Image three = RenderMapArea(editor, area, 3, RenderLayers::kAll);
  ASSERT_EQ(three.width, 3 * one.width);
  ASSERT_EQ(three.height, 3 * one.height);
  int differences = 0;
  for (int y = 0; y < three.height; ++y)
    for (int x = 0; x < three.width; ++x)
      differences += RgbAt(three, x, y) != RgbAt(one, x / 3, y / 3);
  EXPECT_EQ(differences, 0);
}

// kelmar-render --region keeps only what can draw into the area while it
// reads the map: the picture must be the one of the whole map, in every
// layer set, for areas cut through piles, large sectors and the map's edge.
TEST(RenderMap, AreaKeptWhileReadingDrawsTheSamePicture) {
  Editor source = LoadDemo();
  source.tiles.Clear();
  source.sectors.Clear();
  source.things.Clear();
  std::mt19937 rng(11);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const WorldRect areas[] = {{0, 0, 768, 576},        {-1300, -950, -1300 + 1700, -950 + 1200},
                             {37, -501, 37 + 91, -501 + 33}, {2200, 1500, 2200 + 900, 1500 + 700},
                             {-5000, -5000, -4000, -4400}};
  const int textures = static_cast<int>(source.catalogue.textureImages.size());
  for (int i = 0; i < 4000; ++i) {
    const int texture = pick(0, textures - 1);
    // Half on the grid anywhere, half off it just around an area's corners,
    // where a wrong reach would leave out something that draws inside.
    int x = pick(-80, 140) * 16, y = pick(-60, 100) * 16;
    if (i % 2) {
      const WorldRect& near = areas[pick(0, std::size(areas) - 1)];
      x = static_cast<int>(pick(0, 1) ? near.left : near.right) + pick(-40, 40);
      y = static_cast<int>(pick(0, 1) ? near.top : near.bottom) + pick(-40, 40);
    }
    switch (pick(0, 3)) {
      case 0: {
        TTile t;
        t.x = x, t.y = y, t.flag = static_cast<uint8_t>(pick(0, 1)), t.id = static_cast<uint8_t>(pick(0, 255));
        t.texture = source.catalogue.At(texture), t.textureIndex = texture;
        source.tiles.Append(t);
        break;
      }
      case 1:
      case 2: {  // small and large, translucent and opaque, floors, ceilings and class 2
        TSector s;
        const int span = i % 13 == 0 ? pick(200, 3000) : pick(0, 64);
        s.sectorClass = pick(0, 2), s.x = x, s.y = y, s.x1 = x + (pick(0, 1) ? span : -span), s.y1 = y + span;
        s.texture = source.catalogue.At(texture), s.textureIndex = texture;
        s.lightLevel = static_cast<uint8_t>(pick(0, 255));
        source.sectors.Append(s);
        break;
      }
      default: {
        TThing t;
        t.x = x, t.y = y, t.flag = static_cast<uint8_t>(pick(0, 3)), t.angle = static_cast<uint8_t>(pick(0, 7));
        t.texture = source.catalogue.At(texture), t.textureIndex = texture;
        source.things.Append(t);
      }
    }
  }
  const std::string bytes = SerializeMap(source);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  Editor whole = LoadDemo();
  const std::vector<size_t> wholeUses = ReadMapBytes(whole, data, bytes.size());

  for (const WorldRect& area : areas) {
    SCOPED_TRACE("area at " + std::to_string(area.left) + "," + std::to_string(area.top));
    Editor kept = LoadDemo();
    EXPECT_EQ(ReadMapBytesReaching(kept, data, bytes.size(), area), wholeUses);
    EXPECT_LT(kept.tiles.Count() + kept.sectors.Count() + kept.things.Count(),
              whole.tiles.Count() + whole.sectors.Count() + whole.things.Count());
    for (RenderLayers layers : {RenderLayers::kTiles, RenderLayers::kCeilings, RenderLayers::kFloors,
                                RenderLayers::kThings, RenderLayers::kAll})
      EXPECT_EQ(RenderMapArea(kept, area, 1, layers).rgba, RenderMapArea(whole, area, 1, layers).rgba)
          << "layers " << static_cast<int>(layers);
  }
}

TEST(RenderMap, DefaultAreaIsEveryEntityPlusOneCell) {
  Editor editor = MakeTestEditor();
  EXPECT_EQ(DefaultRenderArea(editor).right, Canvas::kWidth) << "empty map: the editor's starting view";
  EXPECT_EQ(DefaultRenderArea(editor).bottom, Canvas::kHeight);

  TTile tile;
  tile.x = 32;
  tile.y = 16;
  editor.tiles.Append(tile);
  TThing thing;
  thing.x = -16;
  thing.y = -32;
  editor.things.Append(thing);
  // 40 wide draws three 16-pixel columns; x1 < x still extends to the right.
  TSector sector;
  sector.sectorClass = 7;
  sector.x = 64;
  sector.y = 64;
  sector.x1 = 24;
  sector.y1 = 64;
  editor.sectors.Append(sector);
  const WorldRect area = DefaultRenderArea(editor);
  EXPECT_EQ(area.left, -32);
  EXPECT_EQ(area.top, -48);
  EXPECT_EQ(area.right, 64 + 48 + 16);
  EXPECT_EQ(area.bottom, 64 + 16 + 16);
}

TEST(RenderMap, AreaLimits) {
  struct Case {
    WorldRect area;
    int scale;
    const char* problem;  // part of the refusal; nullptr: drawable
  };
  const Case cases[] = {
      {{0, 0, 16384, 4096}, 1, nullptr},
      {{0, 0, 16385, 16}, 1, "16385 x 16 pixels, over the limit of 16384 pixels a side"},
      {{0, 0, 2048, 2048}, 8, "16384 x 16384 pixels, 1024 MiB, over the limit of 256 MiB"},
      {{0, 0, 8192, 8192}, 1, nullptr},  // 256 MiB exactly
      {{0, 0, 8192, 8193}, 1, "8192 x 8193 pixels, 257 MiB, over the limit of 256 MiB"},
      {{0, 0, 4096, 16}, 5, "20480 x 80 pixels, over the limit of 16384 pixels a side"},
      {{0, 0, 0, 16}, 1, "empty"},
      {{0, 0, 16, 16}, 9, "scale"},
      {{INT32_MAX - 15, 0, int64_t{INT32_MAX} + 1, 16}, 1, nullptr},
      {{INT32_MAX - 15, 0, int64_t{INT32_MAX} + 2, 16}, 1, "beyond the world coordinates"},
  };
  for (const Case& c : cases) {
    const auto problem = RenderAreaProblem(c.area, c.scale, "advice");
    const std::string shown = std::to_string(c.area.left) + "," + std::to_string(c.area.top) + "," +
                              std::to_string(c.area.right) + "," + std::to_string(c.area.bottom) + " x" +
                              std::to_string(c.scale) + ": " + problem.value_or("drawable");
    EXPECT_EQ(problem.has_value(), c.problem != nullptr) << shown;
    if (problem && c.problem) {
      EXPECT_NE(problem->find(c.problem), std::string::npos) << shown;
    }
  }
}

struct CommandRun {
  int status = -1;
  std::vector<std::string> out, err;
};

CommandRun RunRender(const std::vector<std::string>& args) {
  CommandRun run;
  run.status = RunRenderCommand(
      args, [&](std::string_view line) { run.out.emplace_back(line); },
      [&](std::string_view line) { run.err.emplace_back(line); });
  return run;
}

TEST(RenderCommand, HostileBoundingBoxIsRefusedWithTheCapNamed) {
  TempDir dir;
  // Two tiles four billion pixels apart.
  WriteFileText(dir / "far.qm", "TILES\r\n2\r\n-2147483648,0,0,,0,0\r\n2147483632,0,0,,0,0\r\n"
                                "SECTORS\r\n0\r\nTHINGS\r\n0\r\n");
  const CommandRun run = RunRender({dir / "far.qm", "-o", dir / "out.png", "--textures", dir.path()});
  EXPECT_EQ(run.status, 2);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_NE(run.err[0].find("4294967296 x 48 pixels, over the limit of 16384 pixels a side"),
            std::string::npos)
      << run.err[0];
  EXPECT_NE(run.err[0].find("--region"), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(dir / "out.png"));

  // The advice names only what helps: --fit draws the whole area at scale 1
  // before shrinking it, so a smaller --scale is no way out there.
  struct Advice {
    std::vector<std::string> options;
    bool namesScale;
  };
  for (const Advice& a : {Advice{{}, true}, Advice{{"--scale", "2"}, true}, Advice{{"--fit", "64x64"}, false}}) {
    std::vector<std::string> args = {dir / "far.qm", "-o", dir / "out.png", "--textures", dir.path()};
    args.insert(args.end(), a.options.begin(), a.options.end());
    const CommandRun refused = RunRender(args);
    EXPECT_EQ(refused.status, 2);
    ASSERT_EQ(refused.err.size(), 1u);
    EXPECT_NE(refused.err[0].find("--region X,Y,W,H"), std::string::npos) << refused.err[0];
    EXPECT_EQ(refused.err[0].find("--scale") != std::string::npos, a.namesScale) << refused.err[0];
  }

  // A sector from one end of the Int range to the other: the same refusal.
  WriteFileText(dir / "wide.qm", "TILES\r\n0\r\nSECTORS\r\n1\r\n-2147483648,0,2147483647,16,0,x\r\nTHINGS\r\n0\r\n");
  EXPECT_EQ(RunRender({dir / "wide.qm", "-o", dir / "out.png"}).status, 2);
}

TEST(RenderCommand, WritesTheDemoWithItsTexturesFoundBesideMaps) {
  TempDir dir;
  const CommandRun run = RunRender({kDemo + "/maps/E1M1.qm", "-o", dir / "demo.png", "--scale", "2"});
  ASSERT_EQ(run.status, 0) << (run.err.empty() ? "" : run.err[0]);
  EXPECT_TRUE(run.err.empty());
  const auto bytes = ReadWholeFile(dir / "demo.png");
  ASSERT_TRUE(bytes);
  const auto png = DecodePng(bytes->data(), bytes->size());
  ASSERT_TRUE(png);

  Editor editor = LoadDemo();
  const Image expected = RenderMapArea(editor, DefaultRenderArea(editor), 2, RenderLayers::kAll);
  ASSERT_EQ(png->width, expected.width);
  ASSERT_EQ(png->height, expected.height);
  EXPECT_TRUE(png->rgba == expected.rgba);
}

TEST(RenderCommand, BadArgumentsAndUnreadableMapsExitTwoWithOneLine) {
  TempDir dir;
  const std::string map = kDemo + "/maps/E1M1.qm";
  const std::string out = dir / "x.png";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {map},                                      // no -o
      {map, "-o"},                                // -o without a file
      {map, "-o", out, "--mode", "walls"},
      {map, "-o", out, "--scale", "0"},
      {map, "-o", out, "--scale", "9"},
      {map, "-o", out, "--scale", "2x"},
      {map, "-o", out, "--region", "0,0,10"},
      {map, "-o", out, "--region", "0,0,0,10"},
      {map, "-o", out, "--region", "0,0,10,10,5"},
      {map, "-o", out, "--region", "3000000000,0,10,10"},
      {map, "-o", out, "--textures", dir / "missing"},
      {map, "-o", out, "--frobnicate"},
      {map, map, "-o", out},
      {dir / "missing.qm", "-o", out},
      {dir.path(), "-o", out},                    // a folder is no map
      {map, "-o", "--textures", kDemo + "/textures"},  // the picture's name left out
      {map, "-o", "-h"},
      {map, "-o", out, "--output", dir / "y.png"},     // given twice
      {map, "-o", out, "--scale", "2", "--scale", "3"},
      {map, "-o", out, "--", "--scale"},               // after --, a second map
  };
  const char* says[] = {"no map file given", "no picture file given", "-o needs", "--mode takes",
                        "--scale takes", "--scale takes", "--scale takes", "--region takes",
                        "--region takes", "--region takes", "--region takes", "cannot read the texture folder",
                        "unknown option --frobnicate", "one map at a time", "No such file or directory",
                        "a folder", "not the option --textures", "not the option -h", "-o given twice",
                        "--scale given twice", "one map at a time"};
  ASSERT_EQ(std::size(says), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const CommandRun run = RunRender(cases[i]);
    std::string joined;
    for (const auto& a : cases[i]) joined += a + " ";
    EXPECT_EQ(run.status, 2) << joined;
    ASSERT_EQ(run.err.size(), 1u) << joined;
    EXPECT_NE(run.err[0].find(says[i]), std::string::npos) << joined << ": " << run.err[0];
    EXPECT_TRUE(run.out.empty()) << joined;
  }
  EXPECT_FALSE(ReadWholeFile(out));
  EXPECT_FALSE(fs::exists(dir / "--textures"));

  // "--" ends the options; "-o -" is standard output, never a file named "-".
  ::testing::internal::CaptureStdout();
  const CommandRun toStdout = RunRender({"-o", "-", "--region", "-16,-16,32,32", "--", map});
  const std::string picture = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(toStdout.status, 0) << (toStdout.err.empty() ? "" : toStdout.err[0]);
  const auto decoded = DecodePng(reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 32);
  EXPECT_FALSE(fs::exists("-"));

  const CommandRun help = RunRender({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(help.out.empty());
  const CommandRun version = RunRender({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::vector<std::string>{std::string("kelmar-render ") + kKelmarVersion});
}

// The output rule with the real command: what is at the output path decides
// how it is written, and the map or a texture is never written over.
TEST(RenderCommand, OutputIsWrittenByWhatIsThereAndNeverOverAnInput) {
  TempDir dir;
  fs::create_directory(dir / "maps");
  fs::create_directory(dir / "textures");
  const std::string map = dir / "maps/E1M1.qm";
  const std::string mapText = "TILES\r\n1\r\n0,0,0,brick,0,0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n";
  WriteFileText(map, mapText);
  const Image texture = MakeImage(16, 16);
  const auto textureBytes = EncodePng(texture);
  const std::string textureText(textureBytes.begin(), textureBytes.end());
  WriteFileText(dir / "textures/brick.png", textureText);
  fs::create_symlink(map, dir / "link-to-map.png");
  fs::create_hard_link(map, dir / "hard-link-to-map.png");
  fs::create_directory(dir / "outdir");
  WriteFileText(dir / "old.png", "old");
  fs::create_symlink("old.png", dir / "link-to-old.png");
  fs::create_symlink("nowhere/x.png", dir / "dangling.png");
  const std::string null = NullDeviceIn(dir.path());
  const struct {
    std::string out;
    int status;
    const char* says;  // part of the one error line; "" when none
  } cases[] = {
      {dir / "new.png", 0, ""},
      {dir / "old.png", 0, ""},
      {dir / "link-to-old.png", 0, ""},
      {null, 0, ""},
      {map, 2, "refusing to write over it"},
      {dir / "link-to-map.png", 2, "refusing to write over it"},
      {dir / "hard-link-to-map.png", 2, "refusing to write over it"},
      {dir / "textures/brick.png", 2, "refusing to write over it"},
      {dir / "outdir", 2, "is a folder"},
      {dir / "dangling.png", 2, "which does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const CommandRun run = RunRender({map, "-o", c.out});
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_TRUE(run.err.empty()) << run.err[0];
    } else {
      ASSERT_EQ(run.err.size(), 1u);
      EXPECT_NE(run.err[0].find(c.says), std::string::npos) << run.err[0];
      EXPECT_EQ(run.err[0].find("cannot write " + c.out + ": cannot write"), std::string::npos) << run.err[0];
    }
  }
  EXPECT_EQ(ReadFileText(map), mapText);
  EXPECT_EQ(ReadFileText(dir / "textures/brick.png"), textureText);
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-old.png"));
  EXPECT_TRUE(DecodePng(ReadWholeFile(dir / "old.png")->data(), ReadWholeFile(dir / "old.png")->size()));
  EXPECT_TRUE(fs::is_character_file(null)) << "written through, never replaced (this matters as root)";
  EXPECT_TRUE(fs::is_empty(dir / "outdir"));
}

TEST(MapToolPaths, TexturesBesideTheMapsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"demo/maps/E1M1.qm", "demo/textures"},
      {"maps/E1M1.qm", "textures"},
      {"E1M1.qm", "../textures"},
      {"/levels/maps/E1M1.qm", "/levels/textures"},
      {"/E1M1.qm", "/../textures"},
      {"./E1M1.qm", "./../textures"},
      {"../E1M1.qm", "../../textures"},
      // Copies in the history folder use the textures of the maps they keep.
      {"demo/maps/.history/E1M1.2026-12-12T19-40-05.123Z.backup.qm", "demo/textures"},
      {"maps/.history/E1M1.x.snapshot.qm", "textures"},
      {".history/E1M1.x.snapshot.qm", "../textures"},
      {"/maps/.history/E1M1.qm", "/textures"},
      {"maps/x.history/E1M1.qm", "maps/textures"},
  };
  for (const auto& [map, textures] : cases) EXPECT_EQ(TexturesBesideMap(map), textures) << map;
}

}  // namespace
