/*
 * Tests the map record reader and writer, the record diff and three-way merge, and the diff, merge
 * and history commands built on them. MapText builds map text from tagged record lines. Read
 * parses that text into records against a NameTable that the test shares across every read and the
 * matching write. EditorRoundTrip gives the bytes the editor itself would save, which the writer
 * must reproduce. Command tests put their inputs in a TempDir and call the Run*Command entry
 * points with lambdas that gather output lines, error lines and merged bytes into an Outcome.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.h"
#include "cli/diff_command.h"
#include "cli/history_command.h"
#include "cli/map_diff.h"
#include "cli/map_merge.h"
#include "cli/map_records.h"
#include "cli/merge_command.h"
#include "cli/render_command.h"
#include "map/map_file.h"
#include "platform/decode.h"
#include "tests/support/temp_dir.h"

namespace kelmar {
namespace {

// A map file from record lines: "T:..." tiles, "S:..." sectors, "H:..." things.
std::string MapText(const std::vector<std::string>& lines) {
  // Index 0 holds tiles and 1 sectors; any other tag goes to 2. substr(2) drops the two-character
  // tag, so each line needs at least two characters, or substr throws std::out_of_range.
  std::vector<std::string> section[3];
  for (const std::string& l : lines) section[l[0] == 'T' ? 0 : l[0] == 'S' ? 1 : 2].push_back(l.substr(2));
  std::string out;
  const char* headers[3] = {"TILES", "SECTORS", "THINGS"};
  for (int s = 0; s < 3; ++s) {
    out += std::string(headers[s]) + "\r\n" + std::to_string(section[s].size()) + "\r\n";
    for (const std::string& r : section[s]) out += r + "\r\n";
  }
  return out;
}

MapRecords Read(const std::string& bytes, NameTable& names) {
  return ReadMapRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), names);
}

// What the editor saves after loading `bytes` with no textures at all.
std::string EditorRoundTrip(const std::string& bytes) {
  // An empty Catalogue, so the saved bytes do not depend on which textures are installed.
  Catalogue none;
  MapContent map;
  ReadMapBytes(map, none, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return SerializeMap(map, none);
}

// The records stand for exactly what the editor loads, however odd the file.
TEST(MapRecords, ReadAndWrittenAsTheEditorLoadsAndSaves) {
  // The literal holds a NUL. It is built from the array with sizeof minus the terminator, because
  // a const char* constructor would stop at the NUL.
  static constexpr char kNulInLine[] = "TILES\n2\n1,1,0,a\0b,0,0\n2,2,0,c,0,0\n";  // NUL ends a line
  // Each input must write back byte for byte as the editor saves it: stray fields, number
  // prefixes, blank lines, bare CRs, counts that are too large, missing or negative, extra
  // records, binary junk, empty input, and a value wider than 32 bits.
  const std::string cases[] = {
      MapText({"T:32,16,0,brick,0,0", "S:0,0,64,64,1,sky", "H:64,48,3,lamp,6"}),
      "TILES\n2\n$20,%101,9,a b,300,-1,extra\n\n-0,+7,0\nSECTORS\n1\n1,2,3,4,99\nTHINGS\n1\n1,2,3,lamp\n",
      "TILES\r\n1\r\n1\r2,3,0,x,1,1\r\n",                // a CR inside a line is dropped
      std::string(kNulInLine, sizeof kNulInLine - 1),
      "TILES\n999999999\n1,1,0,a,0,0\n",                  // a count past the end
      "TILES\n2\n1,1,0,a,0,0\n2,2,0,b,0,0\n3,3,0,c,0,0\nSECTORS\n0\n",  // a record too many
      "garbage\x01\x02\xff\nmore",
      "",
      "TILES\n-5\nSECTORS\nx\nTHINGS\n1\n4294967297,0,0,t,0\n",
  };
  for (const std::string& bytes : cases) {
    NameTable names;
    // The bytes are compared, not parsed records, so any normalising the editor does must be
    // matched exactly.
    EXPECT_EQ(WriteMapRecords(Read(bytes, names), names), EditorRoundTrip(bytes)) << bytes;
  }
}

// Each expected entry is a Describe string. An index of -1 marks the side where the change has no
// record.
struct DiffCase {
  const char* what;
  std::vector<std::string> before, after;
  std::vector<std::string> expected;  // "kind section before after"
};

// The indexes are positions within the record's own section on each side.
std::string Describe(const MapChange& c) {
  return std::string(ChangeWord(c.kind)) + " " + SectionWord(c.section) + " " + std::to_string(c.before) + " " +
         std::to_string(c.after);
}

// Trace of the repaint case: tile 16,0 sits at index 1 before and at index 2 after, with texture
// b. It is reported once as "changed tiles 1 2", with no separate move. A sector whose corners
// differ is taken as another record, so it shows as a removal plus an addition.
TEST(MapDiff, ChangesEntityByEntity) {
  const std::vector<DiffCase> cases = {
      {"same lists, other bytes", {"T:16,0,0,a,0,0", "H:1,1,0,t,0"}, {"T:$10,0,5,a,0,0,x", "H:1,1,0,t"}, {}},
      {"painting over a cell moves it to the end and changes it",
       {"T:0,0,0,a,0,0", "T:16,0,0,a,0,0", "T:32,0,0,a,0,0"},
       {"T:0,0,0,a,0,0", "T:32,0,0,a,0,0", "T:16,0,0,b,0,0"},
       {"changed tiles 1 2"}},
      {"a move in drawing order",
       {"S:0,0,64,64,0,a", "S:0,0,32,32,0,b", "S:8,8,16,16,0,c"},
       {"S:0,0,32,32,0,b", "S:0,0,64,64,0,a", "S:8,8,16,16,0,c"},
       {"moved sectors 0 1"}},
      {"added and removed, in list order",
       {"T:0,0,0,a,0,0", "T:16,0,0,a,0,0", "H:0,0,0,t,0"},
       {"T:16,0,0,a,0,0", "T:48,0,0,a,0,0", "H:0,0,0,t,0", "H:16,16,0,t,0"},
       {"removed tiles 0 -1", "added tiles -1 1", "added things -1 1"}},
      {"a sector with other corners is another sector", {"S:0,0,64,64,0,a"}, {"S:0,0,64,48,0,a"},
       {"removed sectors 0 -1", "added sectors -1 0"}},
  };
  for (const DiffCase& c : cases) {
    NameTable names;
    std::vector<std::string> got;
    // Both sides are read into one names table, so their texture names can be compared.
    for (const MapChange& change : DiffRecords(Read(MapText(c.before), names), Read(MapText(c.after), names)))
      got.push_back(Describe(change));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// merged is the expected result as record lines. conflicts is the expected number of conflicts.
struct MergeCase {
  const char* what;
  std::vector<std::string> base, ours, theirs, merged;
  size_t conflicts;
};

TEST(MapMerge, SectionsMergedAsRecordSequences) {
  const std::vector<std::string> room = {"T:0,0,0,w,0,0", "T:16,0,0,w,0,0", "S:0,0,64,64,0,f", "H:8,8,0,t,0"};
  // The extra lines go after room's lines. MapText groups them by tag, so an appended tile still
  // lands at the end of the TILES section.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> out = room;
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  };
  // Ours wins every conflict. In the third case ours paints 160,0 with a and theirs with b, so a
  // is kept, one conflict is counted, and theirs' unrelated thing at 400,0 is still taken.
  const std::vector<MergeCase> cases = {
      {"both append in different places: both kept, ours first", room, with({"T:160,0,0,a,0,0"}),
       with({"T:320,0,0,b,0,0"}), with({"T:160,0,0,a,0,0", "T:320,0,0,b,0,0"}), 0},
      {"both paint one cell alike: once, no conflict", room, with({"T:160,0,0,a,0,0"}), with({"T:160,0,0,a,0,0"}),
       with({"T:160,0,0,a,0,0"}), 0},
      {"both paint one cell differently: ours, one conflict", room, with({"T:160,0,0,a,0,0"}),
       with({"T:160,0,0,b,0,0", "H:400,0,0,t,0"}), with({"T:160,0,0,a,0,0", "H:400,0,0,t,0"}), 1},
      {"one removes what the other repaints: ours", room, {"T:16,0,0,w,0,0", "S:0,0,64,64,0,f", "H:8,8,0,t,0"},
       {"T:16,0,0,w,0,0", "S:0,0,64,64,0,f", "H:8,8,0,t,0", "T:0,0,0,x,0,0"},
       {"T:16,0,0,w,0,0", "S:0,0,64,64,0,f", "H:8,8,0,t,0"}, 1},
      {"theirs' change where ours did nothing is taken", room, room,
       {"T:0,0,0,w,0,0", "T:16,0,0,z,0,0", "S:0,0,64,64,0,f", "H:8,8,0,t,0"},
       {"T:0,0,0,w,0,0", "T:16,0,0,z,0,0", "S:0,0,64,64,0,f", "H:8,8,0,t,0"}, 0},
      {"overlapping sectors of one class conflict", room, with({"S:32,32,96,96,0,a"}), with({"S:48,48,80,80,0,b"}),
       with({"S:32,32,96,96,0,a"}), 1},
      {"overlapping sectors of two classes do not", room, with({"S:32,32,96,96,0,a"}), with({"S:48,48,80,80,1,b"}),
       with({"S:32,32,96,96,0,a", "S:48,48,80,80,1,b"}), 0},
  };
  for (const MergeCase& c : cases) {
    NameTable names;
    const MapMerge m = MergeRecords(Read(MapText(c.base), names), Read(MapText(c.ours), names),
                                    Read(MapText(c.theirs), names));
    EXPECT_EQ(WriteMapRecords(m.merged, names), MapText(c.merged)) << c.what;
    EXPECT_EQ(m.conflicts.size(), c.conflicts) << c.what;
  }
}

// Random maps edited the way the editor edits them: painting a cell removes
// what is there and appends, erasing removes, sectors are added and removed.
class RandomEdits {
 public:
  explicit RandomEdits(uint32_t seed) : rng_(seed) {}
  // Pick is inclusive at both ends, so coordinates run over a 41 x 41 grid of 16-pixel cells.
  // Map(60) gives 60 tiles, 15 sectors and 15 things, and cells may repeat.
  std::vector<std::string> Map(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(Tile(Pick(0, 40), Pick(0, 40)));
    for (int i = 0; i < n / 4; ++i) lines.push_back(Sector(Pick(0, 40), Pick(0, 40)));
    for (int i = 0; i < n / 4; ++i) lines.push_back(Thing(Pick(0, 40), Pick(0, 40)));
    return lines;
  }
  // Edits cells with x in [x0, x1).
  std::vector<std::string> Edit(std::vector<std::string> lines, int x0, int x1, int edits) {
    // x is drawn from [x0, x1 - 1] because Pick includes hi.
    for (int e = 0; e < edits; ++e) {
      const int x = Pick(x0, x1 - 1), y = Pick(0, 40);
      const std::string cell = "T:" + std::to_string(x * 16) + "," + std::to_string(y * 16) + ",";
      // rfind(cell, 0) == 0 is a starts-with test. The trailing comma in cell keeps "T:16,0," from
      // matching a tile at 160,0.
      std::erase_if(lines, [&](const std::string& l) { return l.rfind(cell, 0) == 0; });
      // Three edits in four repaint after erasing and the rest only erase. One in five also
      // appends a thing on that cell.
      if (Pick(0, 3) != 0) lines.push_back(Tile(x, y));
      if (Pick(0, 4) == 0) lines.push_back(Thing(x, y));
    }
    return lines;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Texture t0 to t3, fifth field (the flag) 0, last field (the id) 0 to 2. Few looks make equal
  // repaints on both sides likely.
  std::string Tile(int x, int y) {
    return "T:" + std::to_string(x * 16) + "," + std::to_string(y * 16) + ",0,t" + std::to_string(Pick(0, 3)) + ",0," +
           std::to_string(Pick(0, 2));
  }
  // Each sector spans two cells each way, with class 0 or 1 in the fifth field.
  std::string Sector(int x, int y) {
    return "S:" + std::to_string(x * 16) + "," + std::to_string(y * 16) + "," + std::to_string(x * 16 + 32) + "," +
           std::to_string(y * 16 + 32) + "," + std::to_string(Pick(0, 1)) + ",f";
  }
  std::string Thing(int x, int y) {
    return "H:" + std::to_string(x * 16) + "," + std::to_string(y * 16) + "," + std::to_string(Pick(0, 9)) + ",m," +
           std::to_string(Pick(0, 7));
  }
  // Seeded per run, so a failing seed replays the same maps and edits.
  std::mt19937 rng_;
};

// The tiles and things at each cell, in order: what a person sees per cell.
std::map<std::pair<int, int>, std::vector<std::string>> ByCell(const MapRecords& map, const NameTable& names,
                                                               int x0, int x1) {
  // Only tiles (section 0) and things (section 2) are gathered; sectors are left out. Each look is
  // prefixed with its section number, so a tile and a thing with the same look stay distinct.
  // Division by 16 is exact because every random coordinate is a multiple of 16.
  std::map<std::pair<int, int>, std::vector<std::string>> cells;
  for (int s : {0, 2})
    for (const MapRecord& r : map.section[s]) {
      const int x = RecordValue(r, s, "x") / 16, y = RecordValue(r, s, "y") / 16;
      if (x >= x0 && x < x1) cells[{x, y}].push_back(std::to_string(s) + DescribeLook(r, s, names));
    }
  return cells;
}

// Merge laws on random maps: an untouched side yields the other side, and identical sides yield
// that side with no conflict. Sides that edit separate columns merge without conflict into a file
// the editor saves unchanged, and each side's columns read as that side.
TEST(MapMerge, LawsHoldOnRandomMaps) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    RandomEdits random(seed);
    const auto baseLines = random.Map(60);
    // Columns 0 to 19 on the left and 21 to 40 on the right; column 20 separates them.
    const auto left = random.Edit(baseLines, 0, 20, 8);
    const auto right = random.Edit(baseLines, 21, 41, 8);
    NameTable names;
    const MapRecords base = Read(MapText(baseLines), names);
    const MapRecords x = Read(MapText(left), names);
    const MapRecords y = Read(MapText(right), names);
    // The expected results are the written texts, so the checks hold whatever list order the
    // records take inside.
    const std::string xText = WriteMapRecords(x, names), yText = WriteMapRecords(y, names);
    EXPECT_EQ(WriteMapRecords(MergeRecords(base, x, base).merged, names), xText) << seed;
    EXPECT_EQ(WriteMapRecords(MergeRecords(base, base, y).merged, names), yText) << seed;
    const MapMerge same = MergeRecords(base, x, x);
    EXPECT_EQ(WriteMapRecords(same.merged, names), xText) << seed;
    EXPECT_TRUE(same.conflicts.empty()) << seed;
    // Edits of cells the other side left alone: both are kept, cell by cell.
    const MapMerge both = MergeRecords(base, x, y);
    EXPECT_TRUE(both.conflicts.empty()) << seed;
    const std::string merged = WriteMapRecords(both.merged, names);
    EXPECT_EQ(EditorRoundTrip(merged), merged) << seed;
    EXPECT_EQ(ByCell(both.merged, names, 0, 20), ByCell(x, names, 0, 20)) << seed;
    EXPECT_EQ(ByCell(both.merged, names, 21, 41), ByCell(y, names, 21, 41)) << seed;
  }
}

// The programs' files: what is refused, what is written, the exit statuses.
struct Outcome {
  int status = -1;
  std::string out, err, bytes;
};

// With no -o, the merged map arrives through the byte sink, as the conflict test shows.
Outcome Merge(const std::vector<std::string>& args) {
  Outcome r;
  r.status = RunMergeCommand(
      args, [&](std::string_view l) { r.out += std::string(l) + "\n"; },
      [&](std::string_view l) { r.err += std::string(l) + "\n"; }, [&](std::string_view b) { r.bytes += b; });
  return r;
}

Outcome Diff(const std::vector<std::string>& args) {
  Outcome r;
  r.status = RunDiffCommand(
      args, [&](std::string_view l) { r.out += std::string(l) + "\n"; },
      [&](std::string_view l) { r.err += std::string(l) + "\n"; });
  return r;
}

// Binary mode, so the bytes land exactly as given, CRs included.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A missing file reads as an empty string.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A missing file, a FIFO, a directory or an oversized file, in any of the three positions, gives
// status 2 and exactly one error line, and no output file is created.
TEST(MergeCommand, BadInputsWriteNothing) {
  TempDir dir;
  const std::string base = dir / "base.qm", ours = dir / "ours.qm", theirs = dir / "theirs.qm", out = dir / "out.qm";
  Put(base, MapText({"T:0,0,0,a,0,0"}));
  Put(ours, MapText({"T:0,0,0,a,0,0", "T:16,0,0,b,0,0"}));
  Put(theirs, MapText({"T:0,0,0,a,0,0", "T:32,0,0,c,0,0"}));
  // Opening a FIFO for reading waits for a writer, so an answer here also shows the command
  // returns without blocking on it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  Put(dir / "huge.qm", "");
  // resize_file extends the file with a hole, which makes it one byte over the limit without
  // writing that data.
  std::filesystem::resize_file(dir / "huge.qm", kMaxMapFileBytes + 1);  // sparse: nothing written
  for (const std::string& bad : {dir / "missing.qm", dir / "fifo", dir / "folder", dir / "huge.qm"}) {
    for (int side = 0; side < 3; ++side) {
      std::vector<std::string> args = {base, ours, theirs, "-o", out};
      args[side] = bad;
      const Outcome r = Merge(args);
      EXPECT_EQ(r.status, 2) << bad;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << bad;
    }
    EXPECT_EQ(Diff({bad, ours}).status, 2) << bad;
  }
  // The result may replace OURS, as git's driver asks, and no other input.
  EXPECT_EQ(Merge({base, ours, theirs, "-o", base}).status, 2);
  EXPECT_EQ(Merge({base, ours, theirs, "-o", theirs}).status, 2);
  EXPECT_EQ(Get(base), MapText({"T:0,0,0,a,0,0"}));
  // On success ours holds both added tiles, ours' first.
  EXPECT_EQ(Merge({base, ours, theirs, "-o", ours}).status, 0);
  EXPECT_EQ(Get(ours), MapText({"T:0,0,0,a,0,0", "T:16,0,0,b,0,0", "T:32,0,0,c,0,0"}));
}

// Both sides drop 0,0 and add 16,0 with different textures, which is one conflict that ours wins.
// Theirs' thing at 48,0 is still taken, and status 1 reports the conflict.
TEST(MergeCommand, ConflictsAreReportedAndListed) {
  TempDir dir;
  const std::string base = dir / "base.qm", ours = dir / "ours.qm", theirs = dir / "theirs.qm";
  Put(base, MapText({"T:0,0,0,a,0,0"}));
  Put(ours, MapText({"T:16,0,0,b,0,0"}));
  Put(theirs, MapText({"T:16,0,0,c,0,0", "H:48,0,0,m,0"}));
  const Outcome r = Merge({base, ours, theirs, "--conflicts-json", dir / "c.json", "--label", "maps/E1M1.qm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.bytes, MapText({"T:16,0,0,b,0,0", "H:48,0,0,m,0"}));
  // ":3" is the record's line in each file, the first record line that MapText writes. The --label
  // text replaces the path in the message's prefix.
  EXPECT_EQ(r.err,
            "kelmar-merge: maps/E1M1.qm: conflict at tile 16,0 (cell 1,0): ours \"b\" flag 0 id 0 (" + ours +
                ":3); theirs \"c\" flag 0 id 0 (" + theirs + ":3); base nothing; ours kept\n");
  // The JSON file gives the same place text that the message shows.
  EXPECT_NE(Get(dir / "c.json").find("\"place\": \"16,0 (cell 1,0)\""), std::string::npos);
}

TEST(DiffCommand, StatusAndLines) {
  TempDir dir;
  Put(dir / "a.qm", MapText({"T:0,0,0,a,0,0", "T:16,0,0,a,0,0"}));
  Put(dir / "b.qm", "TILES\n2\n16,0,0,a,0,0\n0,0,0,b,1,0\n");
  Put(dir / "c.qm", "TILES\n2\n0,0,9,a,0,0,extra\n$10,0,0,a,0,0\nSECTORS\n0\n");
  const Outcome changed = Diff({dir / "a.qm", dir / "b.qm"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_EQ(changed.out, dir / "a.qm:3 " + dir / "b.qm:4: tile 0,0 (cell 0,0) changed: texture \"a\" -> \"b\", flag 0 -> 1\n");
  const Outcome same = Diff({dir / "a.qm", dir / "c.qm"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  // In the --git form the arguments are a path, then the old and new files each with two more
  // fields; it returns 0 even though the files differ.
  EXPECT_EQ(Diff({"--git", "maps/E1M1.qm", dir / "a.qm", "0", "100644", dir / "b.qm", "0", "100644"}).status, 0);
  // A single file is a usage error.
  EXPECT_EQ(Diff({dir / "a.qm"}).status, 2);
}

// One change of each kind: tile 0,0 removed, tile 64,0 moved to the front of
// the list, tile 16,0 repainted, thing 80,16 added; listed in list order.
TEST(DiffCommand, StatAndJsonCountAndListEachKind) {
  TempDir dir;
  const std::string a = dir / "a.qm", b = dir / "b.qm";
  Put(a, MapText({"T:0,0,0,a,0,0", "T:16,0,0,a,0,0", "T:32,0,0,a,0,0", "T:48,0,0,a,0,0", "T:64,0,0,d,0,0"}));
  Put(b, MapText({"T:64,0,0,d,0,0", "T:16,0,0,b,1,0", "T:32,0,0,a,0,0", "T:48,0,0,a,0,0", "H:80,16,0,m,0"}));
  const Outcome stat = Diff({"--stat", a, b});
  EXPECT_EQ(stat.status, 1);
  EXPECT_EQ(stat.out,
            "tiles: 0 added, 1 removed, 1 changed, 1 moved\n"
            "sectors: 0 added, 0 removed, 0 changed, 0 moved\n"
            "things: 1 added, 0 removed, 0 changed, 0 moved\n"
            "4 changes: 1 added, 1 removed, 1 changed, 1 moved\n");
  const Outcome same = Diff({"--stat", a, a});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out,
            "tiles: 0 added, 0 removed, 0 changed, 0 moved\n"
            "sectors: 0 added, 0 removed, 0 changed, 0 moved\n"
            "things: 0 added, 0 removed, 0 changed, 0 moved\n"
            "0 changes\n");

  const Outcome js = Diff({"--json", a, b});
  EXPECT_EQ(js.status, 1);
  const nlohmann::json doc = nlohmann::json::parse(js.out);
  EXPECT_EQ(doc["old"], a);
  EXPECT_EQ(doc["new"], b);
  EXPECT_EQ(doc["same"], false);
  EXPECT_EQ(doc["counts"]["tiles"]["moved"], 1);
  EXPECT_EQ(doc["counts"]["things"]["added"], 1);
  // Each side a change has: x, y, line and index there; -1 for no record.
  const struct {
    const char *kind, *section;
    int x, y, oldLine, oldIndex, newLine, newIndex;
  } want[] = {
      {"removed", "tiles", 0, 0, 3, 0, -1, -1},
      {"moved", "tiles", 64, 0, 7, 4, 3, 0},
      {"changed", "tiles", 16, 0, 4, 1, 4, 1},
      {"added", "things", 80, 16, -1, -1, 11, 0},
  };
  // ASSERT so the loop never indexes past the changes array.
  ASSERT_EQ(doc["changes"].size(), std::size(want)) << js.out;
  for (size_t i = 0; i < std::size(want); ++i) {
    const auto& w = want[i];
    const nlohmann::json& c = doc["changes"][i];
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(c["kind"], w.kind);
    EXPECT_EQ(c["section"], w.section);
    for (const char* side : {"old", "new"}) {
      const int line = side[0] == 'o' ? w.oldLine : w.newLine, index = side[0] == 'o' ? w.oldIndex : w.newIndex;
      // A side's object is present exactly when the change has a record on that side.
      ASSERT_EQ(c.contains(side), line >= 0) << side;
      if (line < 0) continue;
      EXPECT_EQ(c[side]["x"], w.x) << side;
      EXPECT_EQ(c[side]["y"], w.y) << side;
      EXPECT_EQ(c[side]["line"], line) << side;
      EXPECT_EQ(c[side]["index"], index) << side;
    }
    EXPECT_EQ(c.contains("fields"), std::string(w.kind) == "changed");
  }
  // Tile 16,0 went from a to b and from flag 0 to 1, so both field names are listed in that order.
  EXPECT_EQ(doc["changes"][2]["fields"], nlohmann::json({"texture", "flag"}));
  EXPECT_EQ(doc["changes"][2]["old"]["texture"], "a");
  EXPECT_EQ(doc["changes"][2]["new"]["texture"], "b");
  // With --stat the document holds the counts and no changes.
  const nlohmann::json counted = nlohmann::json::parse(Diff({"--json", "--stat", a, b}).out);
  EXPECT_EQ(counted["counts"], doc["counts"]);
  EXPECT_FALSE(counted.contains("changes"));
}

}  // namespace
}  // namespace kelmar

namespace kelmar {
namespace {

TEST(HistoryCommand, RestoreKeepsTheMapItReplaces) {
  TempDir dir;
  const std::filesystem::path old = std::filesystem::current_path();
  // The command works on the relative maps/ paths, so the test runs inside the temp dir and
  // restores the old directory at the end.
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directories("maps/.history");
  const std::string entry = "E1M1.2026-12-12T19-40-05.123Z.backup.qm";
  Put("maps/.history/" + entry, MapText({"T:0,0,0,old,0,0"}));
  Put("maps/E1M1.qm", MapText({"T:0,0,0,last,0,0"}));
  std::string out, err;
  auto run = [&](const std::vector<std::string>& args) {
    out.clear();
    err.clear();
    return RunHistoryCommand(
        args, [&](std::string_view l) { out += std::string(l) + "\n"; },
        [&](std::string_view l) { err += std::string(l) + "\n"; });
  };
  EXPECT_EQ(run({"list"}), 0);
  // The line shows the entry's stamp as a UTC time, its kind, its counts, and how it differs from
  // the map it belongs to.
  EXPECT_NE(out.find(entry + "  2026-12-12 19:40:05 UTC  backup  tiles 1, sectors 0, things 0; to maps/E1M1.qm: 1 changed"),
            std::string::npos)
      << out;
  // Status 1: the entry differs from the current map.
  EXPECT_EQ(run({"diff", entry}), 1);
  EXPECT_EQ(run({"restore", entry}), 0) << err;
  EXPECT_EQ(Get("maps/E1M1.qm"), MapText({"T:0,0,0,old,0,0"}));
  // The last save is now an entry of its own.
  bool kept = false;
  // The new entry's name is not predictable, so the directory is scanned for a file with the last
  // save's contents.
  for (const auto& f : std::filesystem::directory_iterator("maps/.history"))
    kept = kept || Get(f.path().string()) == MapText({"T:0,0,0,last,0,0"});
  EXPECT_TRUE(kept);
  // A malformed stamp and a well-formed but absent entry are both refused, and the map is left as
  // restored.
  EXPECT_EQ(run({"restore", "E1M1.not-a-stamp.backup.qm"}), 2);
  EXPECT_EQ(run({"restore", "E1M1.2026-12-12T19-40-05.124Z.backup.qm"}), 2);  // no such entry
  EXPECT_EQ(Get("maps/E1M1.qm"), MapText({"T:0,0,0,old,0,0"}));
  std::filesystem::current_path(old);
}

// A workspace whose maps/.history/ holds entries of E1M1 and of other maps.
// The sequence numbers run against the clock times, so only an order by
// sequence lists them newest first.
TEST(HistoryCommand, ListShowAndDiffEntries) {
  // The stamps fall from first to third while the sequence numbers rise. E1M10 and E1M2 entries
  // must not be listed under E1M1 despite the shared prefix.
  TempDir dir;
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directories("maps/.history");
  const std::string first = "E1M1.2026-12-12T20-00-00.000Z.1.backup.qm";
  const std::string second = "E1M1.2026-12-12T19-50-00.000Z.2.snapshot.qm";
  const std::string third = "E1M1.2026-12-12T19-40-05.123Z.3.backup.qm";
  Put("maps/.history/" + first, MapText({"T:0,0,0,a,0,0"}));
  // LF-only bytes that load as first does, so their diff is empty.
  Put("maps/.history/" + second, "TILES\n1\n0,0,0,a,0,0\n");  // loads as `first` does
  Put("maps/.history/" + third, MapText({"T:0,0,0,b,0,0"}));
  Put("maps/.history/E1M10.2026-12-12T21-00-00.000Z.4.backup.qm", MapText({"T:0,0,0,a,0,0"}));
  Put("maps/.history/E1M2.2026-12-12T21-00-00.000Z.5.backup.qm", MapText({"T:0,0,0,a,0,0"}));
  Put("maps/E1M1.qm", MapText({"T:0,0,0,b,0,0"}));
  Put("maps/E1M2.qm", MapText({"T:0,0,0,a,0,0"}));
  std::string out, err;
  auto run = [&](const std::vector<std::string>& args) {
    out.clear();
    err.clear();
    return RunHistoryCommand(
        args, [&](std::string_view l) { out += std::string(l) + "\n"; },
        [&](std::string_view l) { err += std::string(l) + "\n"; });
  };

  ASSERT_EQ(run({"list", "maps/E1M1.qm"}), 0) << err;
  std::vector<std::string> listed;
  // Each line's entry name is the text before its first double space. The loop ends because the
  // sink gives every line a newline, so at lands on out.size().
  for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) listed.push_back(out.substr(at, out.find("  ", at) - at));
  EXPECT_EQ(listed, (std::vector<std::string>{third, second, first})) << out;
  EXPECT_NE(out.find(second + "  2026-12-12 19:50:00 UTC  snapshot  tiles 1, sectors 0, things 0; to maps/E1M1.qm: 1 changed\n"),
            std::string::npos)
      << out;

  // An empty other compares the entry with the current map file.
  const struct {
    std::string entry, other;
    int status;
    std::string out;
  } diffs[] = {
      {third, first, 1,
       "maps/.history/" + third + ":3 maps/.history/" + first +
           ":3: tile 0,0 (cell 0,0) changed: texture \"b\" -> \"a\"\n"},
      {first, second, 0, ""},                      // other bytes, the same map
      {third, "", 0, ""},                          // the map as it is now
      {first, "maps/E1M2.qm", 0, ""},              // any map file
  };
  for (const auto& d : diffs) {
    std::vector<std::string> args = {"diff", d.entry};
    if (!d.other.empty()) args.push_back(d.other);
    EXPECT_EQ(run(args), d.status) << d.entry << " " << d.other << ": " << err;
    EXPECT_EQ(out, d.out) << d.entry << " " << d.other;
  }

  // The picture must decode and equal, byte for byte, what the render command draws for that
  // entry.
  ASSERT_EQ(run({"show", second, "--picture", "shown.png"}), 0) << err;
  EXPECT_EQ(out, second + "  2026-12-12 19:50:00 UTC  snapshot  tiles 1, sectors 0, things 0; to maps/E1M1.qm: 1 changed\n");
  const std::string png = Get("shown.png");
  EXPECT_TRUE(DecodeImage(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  // Drawn as kelmar-render draws the entry.
  ASSERT_EQ(RunRenderCommand({"maps/.history/" + second, "-o", "rendered.png"}, [](std::string_view) {},
                             [](std::string_view) {}),
            0);
  EXPECT_EQ(png, Get("rendered.png"));
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace kelmar

namespace kelmar {
namespace {

// The picture outlines each change in its kind's colour, at the record's
// cell: the removed tile where it stood in the old map, the added one where
// it stands in the new.
TEST(DiffCommand, PictureOutlinesEachChangeByKind) {
  TempDir dir;
  Put(dir / "a.qm", MapText({"T:0,0,0,a,0,0", "T:64,0,0,a,0,0"}));
  Put(dir / "b.qm", MapText({"T:64,0,0,a,0,0", "T:128,0,0,a,0,0"}));
  // The region's width, 176, becomes the image width, and its corner (-16,-16) is pixel 0,0.
  const Outcome r = Diff({"--picture", dir / "d.png", "--region", "-16,-16,176,48", dir / "a.qm", dir / "b.qm"});
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string png = Get(dir / "d.png");
  const auto image = DecodeImage(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 176);
  // Maps world (x, y) to RGBA bytes by undoing the region's -16 offset.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = image->rgba.data() + (static_cast<size_t>(y + 16) * image->width + (x + 16)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // One pixel in from each cell's corner: the outline's colour, past its black rim.
  EXPECT_EQ(pixel(1, 1), (std::array<int, 3>{213, 94, 0}));    // removed: vermilion
  EXPECT_EQ(pixel(129, 1), (std::array<int, 3>{0, 114, 178}));  // added: blue
  EXPECT_NE(pixel(65, 1), (std::array<int, 3>{0, 114, 178}));   // unchanged: no outline
  EXPECT_NE(pixel(65, 1), (std::array<int, 3>{213, 94, 0}));
}

// --conflicts draws the merged map around the conflicts with each
// conflicting cell outlined in orange, and only when there is a conflict.
TEST(MergeCommand, ConflictsPictureOutlinesTheConflictingCellOnly) {
  TempDir dir;
  const std::string base = dir / "base.qm", ours = dir / "ours.qm", theirs = dir / "theirs.qm";
  const std::string png = dir / "c.png";
  // Both sides repaint 0,0; only ours repaints 32,0.
  Put(base, MapText({"T:0,0,0,a,0,0", "T:32,0,0,a,0,0"}));
  Put(ours, MapText({"T:0,0,0,b,0,0", "T:32,0,0,d,0,0"}));
  Put(theirs, MapText({"T:0,0,0,c,0,0", "T:32,0,0,a,0,0"}));
  // Merging ours with itself has no conflict, so no picture is written.
  const Outcome clean = Merge({base, ours, ours, "-o", dir / "clean.qm", "--conflicts", png});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_FALSE(std::filesystem::exists(png)) << "no conflict, yet a picture";

  // Only 0,0 conflicts. 32,0 changes on ours alone.
  const Outcome r = Merge({base, ours, theirs, "-o", dir / "out.qm", "--conflicts", png});
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string bytes = Get(png);
  const auto image = DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(image);
  // By default the picture shows the conflicts and two cells around them:
  // world -32..48 on both axes.
  ASSERT_EQ(image->width, 80);
  ASSERT_EQ(image->height, 80);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = image->rgba.data() + (static_cast<size_t>(y + 32) * image->width + (x + 32)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> orange = {230, 159, 0};
  EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{0, 0, 0}));  // the black rim
  EXPECT_EQ(pixel(1, 1), orange);
  EXPECT_EQ(pixel(14, 8), orange);   // the right side, three pixels thick
  // 32,0, changed on one side only, is drawn as it is, with no outline.
  for (int y = 0; y < 16; ++y)
    for (int x = 32; x < 48; ++x) EXPECT_NE(pixel(x, y), orange) << x << "," << y;
  // A corner pixel equal to an inner pixel shows the tile has no rim there.
  EXPECT_EQ(pixel(33, 1), pixel(40, 8));

  // Conflicts two billion pixels apart make no picture; the merged map is
  // still written, and the refusal names what kelmar-merge has, not the
  // options of kelmar-render.
  Put(base, MapText({"T:0,0,0,a,0,0", "T:2000000000,0,0,a,0,0"}));
  Put(ours, MapText({"T:0,0,0,b,0,0", "T:2000000000,0,0,b,0,0"}));
  Put(theirs, MapText({"T:0,0,0,c,0,0", "T:2000000000,0,0,c,0,0"}));
  std::filesystem::remove(png);
  const Outcome far = Merge({base, ours, theirs, "-o", dir / "far.qm", "--conflicts", png});
  EXPECT_EQ(far.status, 2);
  EXPECT_NE(far.err.find("too far apart for one picture (--conflicts-json lists them)"), std::string::npos) << far.err;
  EXPECT_EQ(far.err.find("--scale"), std::string::npos) << far.err;
  EXPECT_EQ(far.err.find("--region"), std::string::npos) << far.err;
  EXPECT_EQ(Get(dir / "far.qm"), Get(ours));
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace kelmar
