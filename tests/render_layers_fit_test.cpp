// kelmar-render's --layers and --fit through the real program: the layers
// named show each at full strength in the drawing's order over the whole
// map's area, a fitted picture keeps the map's proportions and its pixels,
// and every bad value is one line, exit status 2 and no picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/render_map.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "editor/startup.h"
#include "platform/canvas.h"
#include "platform/decode.h"
#include "platform/file_reading.h"
#include "tests/support/layers_by_hand.h"
#include "tests/support/run_program.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

// The built kelmar-render program, run as a separate process so its argument parsing, exit status
// and output file are all tested through the real program.
const std::string kRender = std::string(KELMAR_BINARY_DIR) + "/kelmar-render";
const std::string kDemoMap = std::string(KELMAR_SOURCE_DIR) + "/demo/maps/E1M1.qm";

// The expected pixels come from this editor, opened in the demo folder; a failed LoadMap is
// recorded as a test failure but the editor is still returned.
Editor LoadDemo() {
  Editor editor;
  editor.workDir = std::string(KELMAR_SOURCE_DIR) + "/demo";
  StartEditor(editor, {}, {});
  EXPECT_TRUE(LoadMap(editor));
  return editor;
}

// Runs kelmar-render on the demo map with `options`, writing `out`.
ProgramRun Render(const std::vector<std::string>& options, const std::string& out) {
  // Each case's options follow the map and -o, so they are the last arguments the program sees.
  std::vector<std::string> argv = {kRender, kDemoMap, "-o", out};
  argv.insert(argv.end(), options.begin(), options.end());
  return RunProgram(argv);
}

// Empty when the file cannot be read; otherwise whatever DecodePng makes of the bytes.
std::optional<Image> ReadPng(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return DecodePng(bytes->data(), bytes->size());
}

TEST(RenderLayers, ShowTheNamedLayersAtFullStrengthOverTheWholeMap) {
  TempDir dir;
  const Editor editor = LoadDemo();
  // At scale 1 the picture must be exactly this area, one pixel per world unit.
  const WorldRect area = DefaultRenderArea(editor);
  struct Case {
    const char* list;
    LayersShown shown;
  };
  // The flags follow the drawing's order (floors, tiles, ceilings, things), as the single-layer
  // cases show; the order of a list never changes which flags are set.
  const Case cases[] = {
      {"tiles", {false, true, false, false}},
      {"floors", {true, false, false, false}},
      {"ceilings", {false, false, true, false}},
      {"things", {false, false, false, true}},
      {"things,floors", {true, false, false, true}},  // drawn floors first all the same
      {"ceilings,tiles", {false, true, true, false}},
      {"tiles,floors,ceilings,things", {}},
  };
  // One canvas is reused for every window; each DrawLayersByHand call redraws it for that window's
  // corner.
  Canvas canvas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const ProgramRun run = Render({"--layers", c.list}, dir / "layers.png");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = ReadPng(dir / "layers.png");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, area.right - area.left);
    ASSERT_EQ(picture->height, area.bottom - area.top);
    int differences = 0;
    // Walks the area in canvas-sized windows; the std::min bounds below clip the last column and
    // row to the area's right and bottom edges.
    for (int64_t cy = area.top; cy < area.bottom; cy += Canvas::kHeight)
      for (int64_t cx = area.left; cx < area.right; cx += Canvas::kWidth) {
        DrawLayersByHand(editor, canvas, static_cast<int>(cx), static_cast<int>(cy), c.shown);
        for (int64_t y = cy; y < std::min<int64_t>(cy + Canvas::kHeight, area.bottom); ++y)
          for (int64_t x = cx; x < std::min<int64_t>(cx + Canvas::kWidth, area.right); ++x) {
            const uint8_t* p = picture->PixelAt(static_cast<int>(x - area.left), static_cast<int>(y - area.top));
            // The PNG's bytes are RGBA; red, green and blue are packed as 0xRRGGBB to match
            // Canvas::RgbAt, and alpha is ignored.
            const uint32_t got = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            differences += got != canvas.RgbAt(static_cast<int>(x - cx), static_cast<int>(y - cy));
          }
      }
    // Counting rather than asserting at each pixel gives one failure per case instead of
    // thousands.
    EXPECT_EQ(differences, 0);
  }
  // All four named are the same picture as every layer by default.
  ASSERT_EQ(Render({}, dir / "all.png").status, 0);
  // layers.png still holds the last case, where all four layers were named, so its bytes must
  // equal the default run's.
  EXPECT_EQ(ReadWholeFile(dir / "all.png"), ReadWholeFile(dir / "layers.png"));
}

TEST(RenderFit, KeepsProportionsAndPixels) {
  TempDir dir;
  ASSERT_EQ(Render({}, dir / "one.png").status, 0);
  ASSERT_EQ(Render({"--scale", "2"}, dir / "two.png").status, 0);
  const auto one = ReadPng(dir / "one.png");
  const auto two = ReadPng(dir / "two.png");
  ASSERT_TRUE(one && two);
  const int w = one->width, h = one->height;  // 544 x 320

  struct Case {
    std::string fit;
    int width, height;
  };
  // Each fit uses the smaller of the two ratios to 544 x 320 and rounds the other side. 256x256
  // gives 320 * 256 / 544 = 150.6, so 151. 64x300 gives 37.6, so 38. 1000x10 gives 544 * 10 / 320
  // = 17. A side w with height 4096 gives a ratio of 1, so the picture is unchanged.
  const Case sizes[] = {
      {"256x256", 256, 151}, {"64x300", 64, 38}, {"1000x10", 17, 10},
      {"1x1", 1, 1},         {std::to_string(w) + "x4096", w, h},
  };
  for (const Case& c : sizes) {
    SCOPED_TRACE(c.fit);
    const ProgramRun run = Render({"--fit", c.fit}, dir / "fit.png");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto fitted = ReadPng(dir / "fit.png");
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, c.width);
    EXPECT_EQ(fitted->height, c.height);
  }
  // Fitted to the picture's own size, it is unchanged; to twice its size,
  // it is --scale 2; to half of --scale 2, every 2 x 2 block averages back.
  EXPECT_EQ(ReadPng(dir / "fit.png")->rgba, one->rgba);
  ASSERT_EQ(Render({"--fit", std::to_string(2 * w) + "x" + std::to_string(2 * h)}, dir / "double.png").status, 0);
  EXPECT_EQ(ReadPng(dir / "double.png")->rgba, two->rgba);
  // At scale 2 each 2 x 2 block repeats one pixel, so averaging the blocks gives back the scale-1
  // picture exactly.
  EXPECT_EQ(FitPicture(*two, w, h).rgba, one->rgba);
}

TEST(RenderLayersAndFit, BadValuesAreOneLineAndNoPicture) {
  TempDir dir;
  // A --layers list fails on an unknown, repeated, empty or capitalised name, a space or a
  // trailing comma. --fit takes only WxH with each side from 1 to 4096 (4097, 0 and -5 fail).
  // Neither option may be combined with --mode or --scale.
  const struct {
    std::vector<std::string> options;
    const char* says;
  } cases[] = {
      {{"--layers"}, "--layers takes"},
      {{"--layers", ""}, "--layers takes"},
      {{"--layers", "walls"}, "--layers takes"},
      {{"--layers", "tiles,tiles"}, "--layers takes"},
      {{"--layers", "tiles,"}, "--layers takes"},
      {{"--layers", "tiles, things"}, "--layers takes"},
      {{"--layers", "Tiles"}, "--layers takes"},
      {{"--layers", "tiles", "--mode", "all"}, "give one of them"},
      {{"--layers=tiles", "--layers=things"}, "--layers given twice"},
      {{"--fit"}, "--fit takes"},
      {{"--fit", "256"}, "--fit takes"},
      {{"--fit", "0x10"}, "--fit takes"},
      {{"--fit", "4097x10"}, "--fit takes"},
      {{"--fit", "-5x10"}, "--fit takes"},
      {{"--fit", "10x10x10"}, "--fit takes"},
      {{"--fit", "256x256", "--scale", "2"}, "give one of them"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    const ProgramRun run = Render(c.options, dir / "bad.png");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Exactly one newline means the whole error is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    // Every case writes to the same path, so any case that created a file would fail here and in
    // each case after it.
    EXPECT_FALSE(ReadWholeFile(dir / "bad.png"));
  }
}

}  // namespace
