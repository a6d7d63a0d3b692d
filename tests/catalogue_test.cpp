// The texture catalogue built from a real folder of files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/startup.h"
#include "platform/encode.h"
#include "platform/file_reading.h"
#include "platform/path_text.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

namespace fs = std::filesystem;

// A real PNG of one solid colour, held as a string WriteFileText can store. Tests give different
// sizes so that a loaded image's width shows which file it came from.
std::string PngBytes(int w, int h) {
  const auto png = EncodePng(SolidImage(w, h, 200, 100, 50));
  return std::string(png.begin(), png.end());
}

// A work folder with textures/ holding the given files.
struct Workspace {
  TempDir dir;
  // log holds one entry per line LoadTextures passes to its first callback, which is one per
  // texture kept. warnings holds the lines from the second callback, one per file skipped for its
  // name.
  std::vector<std::string> log;
  std::vector<std::string> warnings;

  Workspace() { fs::create_directory(dir / "textures"); }
  void Add(const std::string& name, const std::string& bytes) { WriteFileText(dir / ("textures/" + name), bytes); }
  // Each call loads into a fresh Editor whose workDir is the temporary folder, so only the files
  // added so far decide the catalogue.
  Editor Load() {
    Editor editor;
    editor.workDir = dir.path();
    LoadTextures(
        editor, [this](std::string_view line) { log.emplace_back(line); },
        [this](std::string_view line) { warnings.emplace_back(line); });
    return editor;
  }
  // The entries the catalogue should keep, in the folder's own order.
  std::vector<std::string> Listed(const std::vector<std::string>& keep) {
    // The order is whatever ListFolder gives, unsorted, because the catalogue must keep that
    // order. value() expects the listing to succeed, and it does because the constructor made the
    // folder.
    std::vector<std::string> order;
    const auto entries = ListFolder(dir / "textures");
    for (const std::string& entry : entries.value())
      for (const std::string& k : keep)
        if (entry == k) order.push_back(entry);
    return order;
  }
};

// Text, an empty file and a folder named like a PNG are dropped without a log line; only the two
// images that decode remain.
TEST(Catalogue, KeepsOnlyFilesThatDecodeAndLogsEach) {
  Workspace ws;
  ws.Add("brick.png", PngBytes(64, 64));
  ws.Add("small.png", PngBytes(16, 16));
  ws.Add("notes.txt", "not an image\n");
  ws.Add("empty.png", "");
  fs::create_directory(ws.dir / "textures/folder.png");
  const Editor editor = ws.Load();

  std::vector<std::string> names, lines;
  for (const std::string& entry : ws.Listed({"brick.png", "small.png"})) {
    names.push_back(StripExtension(entry));
    lines.push_back("TEXTURE LOADED: " + StripExtension(entry));
  }
  // Names are the entry names without their extension, and the log has one line per kept texture
  // in the same order.
  EXPECT_EQ(editor.catalogue.textureNames, names);
  EXPECT_EQ(ws.log, lines);
  ASSERT_EQ(editor.catalogue.textureImages.size(), 2u);
  // After loading, the first catalogue entry is the current texture.
  EXPECT_EQ(editor.currentTexture, editor.catalogue.textureImages[0].get());
  EXPECT_EQ(editor.currentTextureIndex, 0);
  const int brick = editor.catalogue.Find("brick");
  ASSERT_GE(brick, 0);
  EXPECT_EQ(editor.catalogue.At(brick)->width, 64);
  EXPECT_EQ(editor.catalogue.At(editor.catalogue.Find("small"))->width, 16);
}

// PNG bytes load under any extension. A file named only ".png" gives the empty name, so its log
// line ends right after the colon and space.
TEST(Catalogue, ContentDecidesNotTheExtension) {
  Workspace ws;
  ws.Add("stone.jpg", PngBytes(8, 8));
  ws.Add(".png", PngBytes(4, 4));
  const Editor editor = ws.Load();
  ASSERT_EQ(editor.catalogue.textureNames.size(), 2u);
  EXPECT_GE(editor.catalogue.Find("stone"), 0);
  EXPECT_GE(editor.catalogue.Find(""), 0);
  EXPECT_EQ(ws.log.size(), 2u);
  EXPECT_NE(std::find(ws.log.begin(), ws.log.end(), "TEXTURE LOADED: "), ws.log.end());
}

TEST(Catalogue, EqualNamesKeepBothAndLookupFindsTheHighestIndex) {
  Workspace ws;
  ws.Add("brick.png", PngBytes(10, 10));
  ws.Add("brick.bmp", PngBytes(20, 20));  // PNG content under another extension
  ws.Add("Brick.tga", PngBytes(30, 30));
  const Editor editor = ws.Load();
  ASSERT_EQ(editor.catalogue.textureNames.size(), 3u);
  // Which position holds the later "brick" depends on folder order, so the loop finds it instead
  // of assuming it.
  int last = -1;
  for (int i = 0; i < 3; ++i)
    if (editor.catalogue.textureNames[i] == "brick") last = i;
  EXPECT_EQ(editor.catalogue.Find("brick"), last);
  // Lookup uses the whole name and case counts. "Brick" finds the .tga only, while a prefix or a
  // name with its extension finds nothing.
  EXPECT_EQ(editor.catalogue.textureNames[editor.catalogue.Find("Brick")], "Brick") << "case counts";
  EXPECT_EQ(editor.catalogue.Find("bric"), -1);
  EXPECT_EQ(editor.catalogue.Find("brick.png"), -1);
}

// notes,old.txt gets no warning, so a file that does not decode is dropped before its name is
// judged. A comma after the last dot belongs to the extension, which leaves the name "wall".
TEST(Catalogue, NamesAMapFileCannotStoreAreNoTextures) {
  Workspace ws;
  ws.Add("brick.png", PngBytes(4, 4));
  ws.Add("a,b.png", PngBytes(4, 4));
  ws.Add("cr\r.png", PngBytes(4, 4));
  ws.Add("line\nbreak.png", PngBytes(4, 4));
  ws.Add("wall.a,b", PngBytes(4, 4));  // the comma is in the extension, not the name
  ws.Add("notes,old.txt", "not an image\n");
  const Editor editor = ws.Load();

  // Sorted because the catalogue keeps folder order.
  std::vector<std::string> names = editor.catalogue.textureNames;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"brick", "wall"}));
  EXPECT_EQ(ws.log.size(), 2u);
  EXPECT_EQ(editor.catalogue.textureImages.size(), 2u);

  const std::string at = ws.dir.path() + "/textures/";
  const std::string why = ": a texture name cannot hold a comma, a CR or a line break, which a map file cannot store";
  std::vector<std::string> expected;
  // Warnings come in folder order with the full path. CR and LF are shown as \x0D and \x0A so each
  // warning stays on one line, and each name holds at most one of each, so one replace per kind is
  // enough.
  for (const std::string& entry : ws.Listed({"a,b.png", "cr\r.png", "line\nbreak.png"})) {
    std::string shown = entry;
    if (const size_t cr = shown.find('\r'); cr != std::string::npos) shown.replace(cr, 1, "\\x0D");
    if (const size_t lf = shown.find('\n'); lf != std::string::npos) shown.replace(lf, 1, "\\x0A");
    expected.push_back("Skipped the texture file \"" + at + shown + "\"" + why);
  }
  EXPECT_EQ(ws.warnings, expected);
  // skippedFiles holds the raw entry names in folder order, without escapes.
  EXPECT_EQ(editor.catalogue.skippedFiles, ws.Listed({"a,b.png", "cr\r.png", "line\nbreak.png"}));
}

TEST(Catalogue, TextureAtNamesNothingOutsideTheCatalogue) {
  const Editor editor = MakeTestEditor({"a", "b"});
  EXPECT_EQ(editor.catalogue.At(0), editor.catalogue.textureImages[0].get());
  EXPECT_EQ(editor.catalogue.At(1), editor.catalogue.textureImages[1].get());
  // Negative, one-past-the-end and far-out indices all give nullptr.
  for (int index : {-1, 2, 1 << 30}) EXPECT_EQ(editor.catalogue.At(index), nullptr) << index;
}

// Without a textures folder nothing loads, nothing is printed and no texture is current. Both this
// load and the later successful one must leave the process's current directory as it was.
TEST(Catalogue, MissingFolderGivesAnEmptyCatalogueAndKeepsTheWorkingDirectory) {
  TempDir dir;
  const fs::path before = fs::current_path();
  Editor editor;
  editor.workDir = dir.path();
  int lines = 0;
  LoadTextures(editor, [&](std::string_view) { ++lines; }, [&](std::string_view) { ++lines; });
  EXPECT_TRUE(editor.catalogue.textureImages.empty());
  EXPECT_TRUE(editor.catalogue.textureNames.empty());
  EXPECT_EQ(editor.currentTexture, nullptr);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(fs::current_path(), before);

  Workspace ws;
  ws.Add("brick.png", PngBytes(4, 4));
  ws.Load();
  EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
