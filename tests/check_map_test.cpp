// kelmar-check: one small map per finding with the exact lines it gives, the
// clean map that gives none, and the command's exit statuses and output forms.
#include "cli/check_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/finding_text.h"
#include "cli/texture_names.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "kelmar_version.h"
#include "map/map_file.h"
#include "platform/encode.h"
#include "platform/file_writing.h"
#include "tests/support/test_editor.h"

using namespace kelmar;
namespace fs = std::filesystem;

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// A well-formed map of the given records, counts matching. Records start on
// line 3 (tiles), 5 + tiles (sectors) and 7 + tiles + sectors (things).
std::string Map(const std::vector<std::string>& tiles, const std::vector<std::string>& sectors = {},
                const std::vector<std::string>& things = {}) {
  std::vector<std::string> lines{"TILES", std::to_string(tiles.size())};
  lines.insert(lines.end(), tiles.begin(), tiles.end());
  lines.push_back("SECTORS");
  lines.push_back(std::to_string(sectors.size()));
  lines.insert(lines.end(), sectors.begin(), sectors.end());
  lines.push_back("THINGS");
  lines.push_back(std::to_string(things.size()));
  lines.insert(lines.end(), things.begin(), things.end());
  return Lines(lines);
}

// Built once and shared. Index 0 "lamp" is the fallback the messages name, and "Stone" gives the
// case hint for "stone". "a,b" lets a comma name match. "dup" appears twice, so index 6 is the
// last of an ambiguous pair.
const TextureNames& Catalogue() {
  static const TextureNames names({"lamp", "moss", "brick", "Stone", "a,b", "dup", "dup"});
  return names;
}

// Findings as "file:line: message  [code]".
std::vector<std::string> Check(const std::string& text, const TextureNames* textures = &Catalogue()) {
  // Each finding becomes its text line with the code added in brackets, so one string pins
  // message, line and code together. Passing nullptr as textures leaves the names unchecked.
  std::vector<std::string> found;
  CheckMapBytes("m.qm", reinterpret_cast<const uint8_t*>(text.data()), text.size(), textures,
                [&](const MapFinding& f) { found.push_back(FindingLine(f) + "  [" + f.code + "]"); });
  return found;
}

struct Case {
  const char* what;
  std::string map;
  std::vector<std::string> expected;
};

TEST(CheckMap, OneFindingPerFixture) {
  const Case cases[] = {
      {"clean, numbers in every form the reader takes", Map({"32,16,0,brick,0,0", "$30,%10000,0,moss,1, 4 "},
                                                             {"32,32,48,48,0,moss", "-16,-16,0,0,1,brick"},
                                                             {"64,48,3,lamp,6", "80,48,0,lamp"}),
       {}},
      {"texture that matches nothing", Map({"32,16,0,bricks,0,0"}),
       {"m.qm:3: tile texture \"bricks\" matches no texture: the editor loads texture 0, \"lamp\"  [unknown-texture]"}},
      {"texture differing in case", Map({}, {"0,0,16,16,0,stone"}),
       {"m.qm:5: sector texture \"stone\" matches no texture: the editor loads texture 0, \"lamp\" (names must "
        "match exactly: \"Stone\" exists)  [unknown-texture]"}},
      {"texture with a leading space", Map({}, {}, {"0,0,1, moss,2"}),
       {"m.qm:7: thing texture \" moss\" matches no texture: the editor loads texture 0, \"lamp\" (names must "
        "match exactly: \"moss\" exists)  [unknown-texture]"}},
      {"name of two textures, reported once", Map({"0,0,0,dup,0,0", "16,0,0,dup,0,0"}),
       {"m.qm:3: texture \"dup\" names 2 textures: the editor always loads the last, number 6  [ambiguous-texture]"}},
      {"name with a comma in a tile", Map({"32,16,0,a,b,1,2"}),
       {"m.qm:3: tile texture \"a,b\" contains a comma: the editor cuts the name there and loads \"a\", with the "
        "later fields shifted  [unsafe-texture-name]"}},
      {"name with a comma in a sector", Map({}, {"0,0,16,16,1,a,b"}),
       {"m.qm:5: sector texture \"a,b\" contains a comma: the editor cuts the name there and loads \"a\"  "
        "[unsafe-texture-name]"}},
      {"too few fields", Map({"32,16,0,brick"}),
       {"m.qm:3: tile record has 4 fields, not 6: the editor reads the missing ones as 0 and the empty texture "
        "name  [field-count]"}},
      {"too few fields for a thing", Map({}, {}, {"64,48,3"}),
       {"m.qm:7: thing record has 3 fields, not 5: the editor reads the missing ones as 0 and the empty texture "
        "name  [field-count]"}},
      {"too many fields", Map({}, {}, {"64,48,3,lamp,6,1"}),
       {"m.qm:7: thing record has 6 fields, not 5: the editor ignores the last 1  [field-count]"}},
      {"empty record line", Lines({"TILES", "2", "0,0,0,brick,0,0", "", "SECTORS", "0", "THINGS", "0"}),
       {"m.qm:4: empty line read as tile record 2 of 2: the editor creates no tile from it  [field-count]"}},
      {"count smaller than the records", Lines({"TILES", "1", "0,0,0,brick,0,0", "16,0,0,brick,0,0", "SECTORS",
                                                "0", "THINGS", "0"}),
       {"m.qm:4: expected the SECTORS header, found a record: the TILES count on line 2 says 1, but 2 records "
        "come before SECTORS on line 5  [count-mismatch]"}},
      {"count larger than the records", Lines({"TILES", "3", "0,0,0,brick,0,0", "16,0,0,brick,0,0", "SECTORS",
                                               "0", "THINGS", "0"}),
       {"m.qm:5: expected tile record 3 of 3 (count on line 2), found the SECTORS header: the count is larger "
        "than the records  [count-mismatch]"}},
      {"things count smaller than the records", Lines({"TILES", "0", "SECTORS", "0", "THINGS", "1",
                                                       "0,0,0,lamp,0", "16,0,0,lamp,0"}),
       {"m.qm:8: a record after the 1 that the THINGS count on line 6 announces: the editor never reads it  "
        "[count-mismatch]"}},
      {"text after the last section", Map({}) + "notes: east door locked\r\n",
       {"m.qm:7: text after the last section: the editor never reads it  [trailing-text]"}},
      {"header in another case", Lines({"Tiles", "0", "SECTORS", "0", "THINGS", "0"}),
       {"m.qm:1: expected the section header TILES, found \"Tiles\"  [header-text]"}},
      {"section left out", Lines({"TILES", "0", "THINGS", "1", "64,48,3,lamp,6"}),
       {"m.qm:3: expected the SECTORS header, found \"THINGS\": the editor reads the things as sectors  "
        "[missing-section]"}},
      {"empty file", "", {"m.qm:1: the file is empty: the editor loads an empty map  [truncated]"}},
      {"file ending after a section", Lines({"TILES", "0"}),
       {"m.qm:3: the file ends before the SECTORS section: the editor loads no sectors or things  [truncated]"}},
      {"file ending after a header", Lines({"TILES", "0", "SECTORS"}),
       {"m.qm:4: the file ends before the SECTORS count: the editor loads no sectors or things  [truncated]"}},
      {"largest count, one record", Lines({"TILES", "2147483647", "0,0,0,brick,0,0"}),
       {"m.qm:4: the file ends after 1 of the 2147483647 tile records announced on line 2  [truncated]"}},
      {"count with text after it", Lines({"TILES", "1 tile", "0,0,0,brick,0,0", "SECTORS", "0", "THINGS", "0"}),
       {"m.qm:2: TILES count \"1 tile\" is not a number: the editor reads 1  [bad-count]"}},
      {"count line left out", Lines({"TILES", "32,16,0,brick,0,0", "SECTORS", "0", "THINGS", "0"}),
       {"m.qm:2: expected the TILES count, found a record: the editor reads the count as 32  [bad-count]"}},
      {"number with text after it", Map({"32,16abc,0,brick,0,0"}),
       {"m.qm:3: tile y \"16abc\" is not a number: the editor reads 16  [bad-number]"}},
      {"empty number", Map({}, {"0,0,16,16,,moss"}),
       {"m.qm:5: sector class \"\" is not a number: the editor reads 0  [bad-number]"}},
      {"number beyond 32 bits", Map({"4294967296,0,0,brick,0,0"}),
       {"m.qm:3: tile x \"4294967296\" does not fit in 32 bits: the editor reads 0  [bad-number]"}},
      {"tile off the grid", Map({"5,16,0,brick,0,0"}),
       {"m.qm:3: tile at (5,16) is off the 16-pixel grid: the tile tool can neither pick nor erase it  "
        "[off-grid]"}},
      {"thing off the grid", Map({}, {}, {"64,-40,3,lamp,6"}),
       {"m.qm:7: thing at (64,-40) is off the 16-pixel grid: the thing tool can neither pick nor erase it  "
        "[off-grid]"}},
      {"sector off the grid", Map({}, {"0,0,24,16,0,moss"}),
       {"m.qm:5: sector from (0,0) to (24,16) is off the 16-pixel grid: it draws whole cells from (0,0) and the "
        "sector tool cannot erase it by its corner  [off-grid]"}},
      {"two tiles on one cell", Map({"32,16,0,brick,0,0", "32,16,0,moss,0,0"}),
       {"m.qm:4: tile on the same cell as the tile on line 3: only the later one shows  [overlap]"}},
      {"two things on one cell", Map({}, {}, {"-16,0,0,lamp,0", "-16,0,1,lamp,2"}),
       {"m.qm:8: thing on the same cell as the thing on line 7: only the later one shows  [overlap]"}},
      {"sector class other than floor and ceiling", Map({}, {"0,0,16,16,2,moss"}),
       {"m.qm:5: sector class 2 is neither 0 (floor) nor 1 (ceiling): the editor keeps it but never draws it  "
        "[sector-class]"}},
      {"sector corners swapped", Map({}, {"48,32,32,48,0,moss"}),
       {"m.qm:5: sector from (48,32) to (32,48) is drawn to the right of and below (48,32), not towards (32,48)  "
        "[sector-extent]"}},
      {"tile flag over a byte", Map({"0,0,0,brick,300,0"}),
       {"m.qm:3: tile flag 300 is outside 0..255: the editor keeps 44  [byte-range]"}},
      {"tile id below zero", Map({"0,0,0,brick,0,-1"}),
       {"m.qm:3: tile id -1 is outside 0..255: the editor keeps 255  [byte-range]"}},
      {"thing angle over a byte", Map({}, {}, {"0,0,0,lamp,300"}),
       {"m.qm:7: thing angle 300 is outside 0..255: the editor keeps 44  [byte-range]"}},
      {"tile flag beyond 32 bits", Map({"0,0,0,brick,4294967295,0"}),
       {"m.qm:3: tile flag \"4294967295\" is outside 0..255: the editor keeps 255  [byte-range]"}},
      {"tile id far beyond 32 bits", Map({"0,0,0,brick,0,99999999999"}),
       {"m.qm:3: tile id \"99999999999\" is outside 0..255: the editor keeps 255  [byte-range]"}},
      {"thing angle beyond 32 bits", Map({}, {}, {"0,0,0,lamp,4294967304"}),
       {"m.qm:7: thing angle \"4294967304\" is outside 0..255: the editor keeps 8  [byte-range]"}},
      {"byte field with text after it", Map({}, {}, {"0,0,300x,lamp,0"}),
       {"m.qm:7: thing flag \"300x\" is not a number: the editor reads 44  [bad-number]"}},
      {"thing angle past a turn", Map({}, {}, {"0,0,0,lamp,9"}),
       {"m.qm:7: thing angle 9 is outside 0..7: it points like 1  [thing-angle]"}},
      {"tile orientation", Map({"0,0,5,brick,0,0"}),
       {"m.qm:3: tile orientation 5 is not read: the editor loads every tile with orientation 0  "
        "[ignored-field]"}},
  };
  // The case's description labels any mismatch.
  for (const Case& c : cases) EXPECT_EQ(Check(c.map), c.expected) << c.what;
}

// The tile count says 1 but two records follow, so every later line lands in a shifted section.
// The sector's class 7 and its texture "nothing" would be findings in a sound file, yet only the
// count finding may come back.
TEST(CheckMap, LaterLinesAreNotReportedOnceTheLayoutBreaks) {
  // The flag of 300 after the surplus record would load as part of another
  // section; only the count is reported.
  const std::string map = Lines({"TILES", "1", "0,0,0,brick,0,0", "16,0,0,brick,0,0", "SECTORS", "1",
                                 "0,0,16,16,7,nothing", "THINGS", "0"});
  ASSERT_EQ(Check(map).size(), 1u);
  // The one finding must be the count mismatch, whatever its exact words.
  EXPECT_NE(Check(map)[0].find("[count-mismatch]"), std::string::npos);
}

TEST(CheckMap, WithoutCatalogueNamesAreNotChecked) {
  // With no catalogue any texture name passes, since there is nothing to compare it with.
  EXPECT_EQ(Check(Map({"0,0,0,anything,0,0"}), nullptr), std::vector<std::string>{});
  // Without names a comma cannot be told from an extra field.
  EXPECT_EQ(Check(Map({"0,0,0,a,b,1,2"}), nullptr),
            (std::vector<std::string>{
                "m.qm:3: tile record has 7 fields, not 6: the editor ignores the last 1  [field-count]",
                "m.qm:3: tile flag \"b\" is not a number: the editor reads 0  [bad-number]"}));
  // An empty catalogue is not the same as none: names are still checked, and the message says the
  // folder holds no textures.
  const TextureNames empty({});
  EXPECT_EQ(Check(Map({"0,0,0,brick,0,0"}), &empty),
            std::vector<std::string>{"m.qm:3: tile texture \"brick\" matches no texture: the texture folder holds "
                                     "none, so the editor loads it without a picture  [unknown-texture]"});
}

TEST(CheckMap, FindingsPerFileAreCapped) {
  std::vector<std::string> tiles;
  for (int i = 0; i < 1500; ++i) tiles.push_back(std::to_string(i * 16 + 1) + ",0,0,brick,0,0");
  const auto found = Check(Map(tiles));
  ASSERT_EQ(found.size(), static_cast<size_t>(kMaxFindingsPerFile) + 1);
  EXPECT_EQ(found.back(), "m.qm:1003: more than 1000 findings: the rest of the file is not reported  "
                          "[too-many-findings]");
}

// Reading a map into an editor and checking it must agree on every map, including malformed ones.
// These cover short and blank records, surplus records, a huge count with few records, LF-only
// line ends, and counts written with a sign or a $.
TEST(CheckMap, CountsAndReadsTheEntitiesTheEditorLoads) {
  const std::string maps[] = {
      Map({"0,0,0,brick,4294967295,99999999999", "-16,$20,7,moss,%1111111111, 300x"}, {"1,2,3,4,5,lamp"},
          {"0,0,-1,lamp,4294967304", "16,0,$1FF,lamp"}),
      Map({"0,0,0,brick,0,0", "16,0"}, {"0,0,16,16,0,moss"}, {"0,0,0,lamp"}),
      Lines({"TILES", "3", "0,0,0,brick,0,0", "", "SECTORS", "0", "THINGS", "0"}),
      Lines({"TILES", "1", "0,0,0,brick,0,0", "x,y", "SECTORS", "2", "0,0,16,16,0,moss", "THINGS", "1", "1,2"}),
      Lines({"TILES", "2147483647", "0,0", "1,1"}),
      "TILES\n-5\nSECTORS\n$2\na\nb\nTHINGS\n1\n0,0,0,lamp,0",
  };
  for (const std::string& map : maps) {
    // A fresh editor for each map, so entities from the previous map never add to the counts.
    Editor editor = MakeTestEditor();
    ReadMapBytes(editor, reinterpret_cast<const uint8_t*>(map.data()), map.size());
    std::vector<CheckedRecord> records;
    // The checker hands each record it judged to the last callback; the findings themselves are
    // ignored here.
    const MapRecordCounts counts =
        CheckMapBytes("m.qm", reinterpret_cast<const uint8_t*>(map.data()), map.size(), nullptr,
                      [](const MapFinding&) {}, [&](const CheckedRecord& r) { records.push_back(r); });
    // The values the checker judges are those the reader stored.
    std::vector<std::vector<int64_t>> checked, loaded;
    // Both sides use six slots: tile x, y, orientation, 0, flag, id; sector x, y, x1, y1, class,
    // 0; thing x, y, flag, 0, angle, 0. The lists match only if the checker reports all tiles,
    // then sectors, then things, each in the order ForEach visits them.
    for (const CheckedRecord& r : records) checked.emplace_back(r.values, r.values + 6);
    editor.tiles.ForEach([&](const TTile& t) { loaded.push_back({t.x, t.y, t.orientation, 0, t.flag, t.id}); });
    editor.sectors.ForEach(
        [&](const TSector& t) { loaded.push_back({t.x, t.y, t.x1, t.y1, t.sectorClass, 0}); });
    editor.things.ForEach([&](const TThing& t) { loaded.push_back({t.x, t.y, t.flag, 0, t.angle, 0}); });
    EXPECT_EQ(checked, loaded) << map;
    // The counts must equal what the editor holds, not what the headers announce, as with a count
    // of 2147483647 over two records.
    EXPECT_EQ(counts.tiles, editor.tiles.Count()) << map;
    EXPECT_EQ(counts.sectors, editor.sectors.Count()) << map;
    EXPECT_EQ(counts.things, editor.things.Count()) << map;
  }
}

// A texture folder on disk, for the findings that name files.
struct TextureFolder {
  TempDir dir;
  // Every file gets the same 4 by 4 PNG bytes, so decoding decides what loads, not the file's name
  // or extension.
  void Add(const std::string& file) {
    const auto png = EncodePng(SolidImage(4, 4, 200, 100, 50));
    WriteFileText(dir / file, std::string(png.begin(), png.end()));
  }
};

// Two files decode under the name "brick" and brick.txt does not decode. The comma, CR and LF
// names are no textures, which leaves two.
TEST(CheckMap, NamesFilesBehindAmbiguousAndUnsafeNames) {
  TextureFolder folder;
  folder.Add("brick.png");
  folder.Add("brick.bmp");  // PNG bytes: the content decides
  folder.Add("a,b.png");
  folder.Add("cr\r.png");
  WriteFileText(folder.dir / "brick.txt", "not an image");
  folder.Add("line\nbreak.png");
  const TextureNames names = TextureNames::Load(folder.dir.path());
  ASSERT_EQ(names.Count(), 2u) << "names a map file cannot store are no textures";

  // FilesNamed gives the files behind one name. The ambiguous message lists both in that order and
  // names the second as the one loaded.
  std::vector<std::string> files = names.FilesNamed("brick");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(Check(Map({"0,0,0,brick,0,0"}), &names),
            std::vector<std::string>{"m.qm:3: texture \"brick\" names 2 textures (" + files[0] + ", " + files[1] +
                                     "): the editor always loads the last, " + files[1] + "  [ambiguous-texture]"});
  // A map saved before such files were skipped still has the name cut apart.
  EXPECT_EQ(Check(Map({}, {"0,0,16,16,1,a,b"}), &names),
            std::vector<std::string>{"m.qm:5: sector texture \"a,b\" contains a comma: the editor cuts the name there "
                                     "and loads \"a\"  [unsafe-texture-name]"});

  std::vector<std::string> found;
  // CheckTextureNames reports the folder's unsafe files themselves, one finding per file. The
  // findings are sorted because folder order is not fixed, and CR and LF are escaped in both the
  // path and the name.
  CheckTextureNames(names, [&](const MapFinding& f) { found.push_back(FindingLine(f)); });
  std::sort(found.begin(), found.end());
  const std::string at = folder.dir.path() + "/";
  EXPECT_EQ(found, (std::vector<std::string>{
                       at + "a,b.png: texture name \"a,b\" contains a comma, which a map file cannot store: the "
                            "editor does not load this file as a texture",
                       at + "cr\\x0D.png: texture name \"cr\\x0D\" contains a CR byte, which a map file cannot store: "
                            "the editor does not load this file as a texture",
                       at + "line\\x0Abreak.png: texture name \"line\\x0Abreak\" contains a line break, which a map "
                            "file cannot store: the editor does not load this file as a texture",
                   }));
}

struct CommandRun {
  int status = -1;
  std::vector<std::string> out, err;
};

// Runs the command in this process and keeps standard-output lines apart from error lines, so
// tests can check each stream and how many lines it got.
CommandRun RunCheck(const std::vector<std::string>& args) {
  CommandRun run;
  run.status = RunCheckCommand(
      args, [&](std::string_view line) { run.out.emplace_back(line); },
      [&](std::string_view line) { run.err.emplace_back(line); });
  return run;
}

// A workspace: maps/ beside textures/ holding brick and lamp.
struct Workspace {
  // The texture folder and the map root are separate temporary folders; tests point the command at
  // the textures with --textures.
  TextureFolder textures;
  TempDir root;
  Workspace() {
    textures.Add("brick.png");
    textures.Add("lamp.png");
  }
  std::string AddMap(const std::string& name, const std::string& text) const {
    WriteFileText(root / name, text);
    // Returns the full path, which the command puts at the start of each finding.
    return root / name;
  }
};

// A clean map exits 0 and prints nothing on either stream.
TEST(CheckCommand, CleanMapsExitZeroWithoutOutput) {
  Workspace ws;
  const std::string map = ws.AddMap("E1M1.qm", Map({"0,0,0,brick,0,0"}, {}, {"16,16,0,lamp,2"}));
  const CommandRun run = RunCheck({map, "--textures", ws.textures.dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(run.err.empty());
}

TEST(CheckCommand, FindingsExitOneAsLinesOrJson) {
  Workspace ws;
  // "Brick" differs from brick.png only in case, so it matches nothing, and the second tile shares
  // the first one's cell: two findings.
  const std::string map = ws.AddMap("E1M2.qm", Map({"0,0,0,Brick,0,0", "0,0,0,brick,0,0"}));
  const CommandRun text = RunCheck({map, "--textures", ws.textures.dir.path()});
  EXPECT_EQ(text.status, 1);
  ASSERT_EQ(text.out.size(), 2u);
  // rfind from position 0 tests that the line starts with the text, since the unknown-texture
  // message goes on past it; text lines carry no code.
  EXPECT_EQ(text.out[0].rfind(map + ":3: tile texture \"Brick\" matches no texture", 0), 0u) << text.out[0];
  EXPECT_EQ(text.out[1], map + ":4: tile on the same cell as the tile on line 3: only the later one shows");

  // --json before the map name works, so options may come before file names.
  const CommandRun json = RunCheck({"--json", map, "--textures", ws.textures.dir.path()});
  EXPECT_EQ(json.status, 1);
  // The JSON form is an opening bracket line, then one object per finding on its own line with a
  // comma after all but the last, then a closing bracket line.
  ASSERT_EQ(json.out.size(), 4u);
  EXPECT_EQ(json.out[0], "[");
  EXPECT_EQ(json.out[1].rfind("  {\"file\": \"" + map + "\", \"line\": 3, \"message\": \"tile texture \\\"Brick\\\"", 0),
            0u)
      << json.out[1];
  EXPECT_TRUE(json.out[1].ends_with("\"code\": \"unknown-texture\"},")) << json.out[1];
  EXPECT_EQ(json.out[2], "  {\"file\": \"" + map +
                             "\", \"line\": 4, \"message\": \"tile on the same cell as the tile on line 3: only "
                             "the later one shows\", \"code\": \"overlap\"}");
  EXPECT_EQ(json.out[3], "]");

  const std::string clean = ws.AddMap("E1M3.qm", Map({}));
  // No findings print as the single line [] rather than two bracket lines.
  EXPECT_EQ(RunCheck({"--json", clean}).out, (std::vector<std::string>{"[]"}));
}

// The map lies in root/maps, so its default texture folder is root/textures. While that folder is
// missing, names go unchecked, the status stays 0, and one note goes to standard error even though
// the map is named twice.
TEST(CheckCommand, TexturesDefaultToTheFolderBesideMaps) {
  Workspace ws;
  // root/maps/E1M1.qm with root/textures missing: names unchecked, one note.
  std::string mapsDir = ws.root / "maps";
  // root/maps does not exist yet, and the assert requires WriteFileAtomic to create it.
  ASSERT_TRUE(WriteFileAtomic(mapsDir + "/E1M1.qm", Map({"0,0,0,nosuch,0,0"}), nullptr));
  const CommandRun unchecked = RunCheck({mapsDir + "/E1M1.qm", mapsDir + "/E1M1.qm"});
  EXPECT_EQ(unchecked.status, 0);
  ASSERT_EQ(unchecked.err.size(), 1u);
  EXPECT_NE(unchecked.err[0].find("no texture folder at " + ws.root.path() + "/textures"), std::string::npos);

  // With root/textures present, the same map's name is checked against it.
  WriteFileAtomic(ws.root / "textures/brick.png",
                  [] {
                    const auto png = EncodePng(SolidImage(4, 4, 1, 2, 3));
                    return std::string(png.begin(), png.end());
                  }(),
                  nullptr);
  // Once root/textures holds brick.png, the same map is checked: "nosuch" is unknown, so the
  // status is 1 and there is no note.
  const CommandRun checked = RunCheck({mapsDir + "/E1M1.qm"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(checked.err.empty());
  ASSERT_EQ(checked.out.size(), 1u);
  EXPECT_NE(checked.out[0].find("\"nosuch\" matches no texture"), std::string::npos);
}

TEST(CheckCommand, UnreadableFilesAndBadArgumentsExitTwo) {
  Workspace ws;
  const std::string good = ws.AddMap("E1M1.qm", Map({"5,0,0,brick,0,0"}));
  // The unreadable file is reported and the others are still checked.
  const CommandRun mixed = RunCheck({ws.root / "missing.qm", good, "--textures", ws.textures.dir.path()});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.err.size(), 1u);
  EXPECT_EQ(mixed.out.size(), 1u);

  // Each bad command line with a part of the one line it must give.
  const std::string textures = ws.textures.dir.path();
  // Each bad command line must exit 2 with exactly one error line holding the given text. The
  // cases include a folder given as a map, a missing map, an option where a folder is needed, and
  // --textures given twice.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{}, "no map file given"},
      {{"--textures"}, "needs a folder"},
      {{good, "--textures", ws.root / "none"}, "cannot read the texture folder"},
      {{good, "--verbose"}, "unknown option --verbose"},
      {{ws.root.path()}, "a folder"},
      {{ws.root / "missing.qm"}, "No such file or directory"},
      {{good, "--textures", "--json"}, "not the option --json"},
      {{good, "--textures", textures, "--textures", textures}, "--textures given twice"},
  };
  for (const auto& [args, says] : bad) {
    const CommandRun run = RunCheck(args);
    EXPECT_EQ(run.status, 2) << says;
    ASSERT_EQ(run.err.size(), 1u) << says;
    EXPECT_NE(run.err[0].find(says), std::string::npos) << run.err[0];
  }
  // --help, like --version, needs no map and exits 0.
  EXPECT_EQ(RunCheck({"--help"}).status, 0);
  // --version needs no map.
  const CommandRun version = RunCheck({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::vector<std::string>{std::string("kelmar-check ") + kKelmarVersion});

  // "--" ends the options: a map whose name starts with a dash.
  const std::string dashed = ws.AddMap("-E1M2.qm", Map({"5,0,0,brick,0,0"}));
  // After -- even --json is a file name, here one that cannot be read, so the status is 2.
  const CommandRun afterDashes = RunCheck({"--textures", textures, "--", "--json"});
  EXPECT_EQ(afterDashes.status, 2) << "--json after -- is a file name";
  ASSERT_EQ(afterDashes.err.size(), 1u);
  EXPECT_NE(afterDashes.err[0].find("cannot read --json"), std::string::npos) << afterDashes.err[0];
  const std::string folder = dashed.substr(0, dashed.rfind('/'));
  const std::string cwd = fs::current_path();
  // The dashed map is named relative to its own folder, so the test moves there and moves back
  // straight after the run, before any check can stop the test elsewhere.
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  const CommandRun dashedMap = RunCheck({"--textures", textures, "--", "-E1M2.qm"});
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  // Status 1: the name starting with a dash is read as a file, and its tile at x 5 is off the
  // grid.
  EXPECT_EQ(dashedMap.status, 1);
  EXPECT_TRUE(dashedMap.err.empty());
}

// In --json, file names that differ in their bytes never print alike: a
// byte that is not UTF-8 is \xNN in the decoded text and a backslash \\,
// as in the messages.
TEST(CheckCommand, JsonFileNamesKeepTheirBytesApart) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9.qm", "\"caf\xC3\xA9.qm\""},       // UTF-8, as is
      {"caf\xE9.qm", "\"caf\\\\xE9.qm\""},             // the byte E9
      {"caf\\xE9.qm", "\"caf\\\\\\\\xE9.qm\""},       // the text \xE9
      {"tab\there.qm", "\"tab\\u0009here.qm\""},
      {"csi\xC2\x9B.qm", "\"csi\\\\xC2\\\\x9B.qm\""},  // a C1 control, as its bytes
  };
  for (const auto& [name, json] : cases) {
    // The aggregate order is file, line, code, message, while the JSON prints file, line, message,
    // code.
    MapFinding finding{name, 3, "off-grid", "m"};
    EXPECT_EQ(FindingJson(finding), "{\"file\": " + json + ", \"line\": 3, \"message\": \"m\", \"code\": \"off-grid\"}")
        << name;
  }
}

}  // namespace
