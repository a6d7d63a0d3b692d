// Start-up: the state the frame loop begins with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/frame.h"
#include "editor/startup.h"
#include "platform/canvas.h"
#include "platform/encode.h"
#include "platform/scripted_input.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

// Each sink keeps `this`, so a Lines object must outlive every call that uses its sinks.
struct Lines {
  std::vector<std::string> out, err;
  LineSink Out() { return [this](std::string_view s) { out.emplace_back(s); }; }
  LineSink Err() { return [this](std::string_view s) { err.emplace_back(s); }; }
};

TEST(Startup, LoadsImagesCatalogueAndBrush) {
  TempDir dir;
  std::filesystem::create_directory(dir / "textures");
  const auto png = EncodePng(SolidImage(8, 8, 1, 2, 3));
  // The file is textures/wall.png, and the expected line names it "wall", without the extension.
  WriteFileText(dir / "textures/wall.png", std::string(png.begin(), png.end()));
  Editor editor;
  editor.workDir = dir.path();
  Lines lines;
  StartEditor(editor, lines.Out(), lines.Err());

  EXPECT_EQ(lines.out, std::vector<std::string>{"TEXTURE LOADED: wall"});
  EXPECT_TRUE(lines.err.empty());
  EXPECT_EQ(editor.gridImage.width, 16);
  EXPECT_EQ(editor.linesImage.frameCount, 28);
  ASSERT_EQ(editor.catalogue.textureImages.size(), 1u);
  // With one texture loaded, start-up makes it the current texture, and the brush uses it at index
  // 0.
  EXPECT_EQ(editor.currentTexture, editor.catalogue.textureImages[0].get());
  EXPECT_EQ(editor.brushTile.texture, editor.currentTexture);
  EXPECT_EQ(editor.brushTile.textureIndex, 0);
  EXPECT_EQ(editor.tiles.Count() + editor.sectors.Count() + editor.things.Count(), 0u);
  EXPECT_EQ(editor.episodeNumber, 1);
  EXPECT_EQ(editor.mapNumber, 1);
}

TEST(Startup, EmptyCatalogueWarnsOnceAndTheEditorRuns) {
  TempDir dir;
  Editor editor;
  editor.workDir = dir.path();
  Lines lines;
  StartEditor(editor, lines.Out(), lines.Err());
  EXPECT_TRUE(lines.out.empty());
  ASSERT_EQ(lines.err.size(), 1u);
  EXPECT_NE(lines.err[0].find("textures/"), std::string::npos);
  EXPECT_EQ(editor.currentTexture, nullptr);
  EXPECT_EQ(editor.brushTile.texture, nullptr);

  // Painting, placing and the palette with nothing to draw must not crash.
  ScriptedInput input;
  Canvas canvas;
  input.QueuePointer(100, 100);
  // For each of the four keys, the button goes down in the frame after the key press at pointer
  // (100,100). The release is queued for the next frame.
  for (int modeKey : {49, 50, 51, 52}) {
    input.QueueKeyPress(modeKey);
    RunFrame(editor, input, canvas);
    input.QueueButtonDown(1);
    RunFrame(editor, input, canvas);
    input.QueueButtonUp(1);
  }
  // Only one tile and one thing come from the four modes. The tile at (96,96) has no texture.
  EXPECT_EQ(editor.tiles.Count(), 1u);
  EXPECT_EQ(editor.things.Count(), 1u);
  EXPECT_EQ(editor.tiles.LastAt(96, 96)->texture, nullptr);

  input.QueueKeyPress(9);
  RunFrame(editor, input, canvas);
  // The palette stays open, with value 1, after a click in it, and no texture is chosen.
  input.QueueButtonClick(1);
  RunFrame(editor, input, canvas);
  EXPECT_EQ(editor.paletteOpen, 1) << "a click on an empty cell chooses nothing";
  EXPECT_EQ(editor.currentTexture, nullptr);
}

// The line says what is really missing and names the folder: a user who
// started the editor from a menu may not know which folder it works in.
TEST(Startup, NoTextureLineSaysWhatIsMissingWhere) {
  struct Case {
    const char* name;
    // `make` puts the textures path into one of three states before start-up: absent, an empty
    // folder, or a plain file.
    void (*make)(const std::string& textures);
    const char* says;
  };
  const Case cases[] = {
      {"no folder", [](const std::string&) {}, "No textures/ folder in "},
      {"empty folder", [](const std::string& t) { std::filesystem::create_directory(t); }, "held no image"},
      {"a file in its place", [](const std::string& t) { WriteFileText(t, "x"); }, "not a folder"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir / "textures");
    Editor editor;
    editor.workDir = dir.path();
    Lines lines;
    StartEditor(editor, lines.Out(), lines.Err());
    ASSERT_EQ(lines.err.size(), 1u) << c.name;
    EXPECT_NE(lines.err[0].find(c.says), std::string::npos) << c.name << ": " << lines.err[0];
    // Besides naming the problem, each message must contain the full work folder path.
    EXPECT_NE(lines.err[0].find(dir.path()), std::string::npos) << c.name << ": " << lines.err[0];
  }
}

}  // namespace
