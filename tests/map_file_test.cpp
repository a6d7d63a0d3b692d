/*
 * Exercises the map text format from end to end. SerializeMap and SaveMap write an Editor's tile,
 * sector and thing lists as CRLF lines, each section being a header, a count and comma-separated
 * records; ReadMapBytes and LoadMap read them back. The lower-level pieces are tested on their own
 * too: MapLineReader splits bytes into lines, CutFields and RecordFields split a record at commas,
 * and ParseNumber and ScanNumber turn a field into a 32-bit value. Many cases state the reader's
 * result as the text a later save writes, so one string shows both what was parsed and what was
 * dropped. Texture names are looked up in the editor's catalogue, and names that match nothing are
 * kept and written back.
 */
#include "editor/map_io.h"
#include "map/map_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/large_memory.h"
#include "tests/support/map_builders.h"
#include "tests/support/test_editor.h"
#include "tests/tool_frame.h"

using namespace kelmar;

namespace {

// Views the string's bytes unchanged, any NUL included, so the readers see exactly text.size()
// bytes.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Loads `text` into a fresh editor with the given catalogue and returns what
// saving it would write: a compact way to state what the reader built.
std::string LoadAndSerialize(const std::string& text,
                             const std::vector<std::string>& names = {"brick", "moss", "lamp"}) {
  Editor editor = MakeTestEditor(names);
  ReadMapBytes(editor, Bytes(text), text.size());
  return SerializeMap(editor);
}

// Ends every line, the last one included, with CR LF, the ending the writer uses.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}


// Tile records hold x, y, orientation, name, flag and id; sector records hold four coordinates,
// then class and name; thing records hold x, y, flag, name and angle.
const std::string kWorkedExample = Crlf({"TILES", "3", "32,16,0,brick,0,0", "48,16,0,moss,1,4",
                                         "-16,0,0,brick,0,255", "SECTORS", "2", "32,32,48,48,0,moss",
                                         "32,32,48,48,1,brick", "THINGS", "1", "64,48,3,lamp,6"});

// The builders take their arguments in a different order from the record. MakeTile takes the
// texture index third and flag and id last, MakeSector takes the class first and the texture index
// last, and MakeThing takes the texture index third, then flag and angle.
TEST(MapFile, SavesTheWorkedExampleByteForByteAndReloadsAgainstAnotherCatalogue) {
  TempDir dir;
  Editor e = MakeTestEditor({"brick", "moss", "lamp"});
  e.workDir = dir.path();
  e.episodeNumber = 2;
  e.mapNumber = 7;
  e.tiles.Append(MakeTile(32, 16, 0, e, 0, 0));
  e.tiles.Append(MakeTile(48, 16, 1, e, 1, 4));
  e.tiles.Append(MakeTile(-16, 0, 0, e, 0, 255));
  e.sectors.Append(MakeSector(0, 32, 32, 48, 48, 1, e));
  e.sectors.Append(MakeSector(1, 32, 32, 48, 48, 0, e));
  e.things.Append(MakeThing(64, 48, 2, e, 3, 6));

  // SaveMap builds the file name from episode 2 and map 7, so the file lands at maps/E2M7.qm under
  // workDir.
  ASSERT_TRUE(SaveMap(e));
  const std::string written = ReadFileText(dir / "maps/E2M7.qm");
  // Each of the 12 lines plus its CR LF adds up to 148 bytes; for example "TILES\r\n" is 7 bytes
  // and "-16,0,0,brick,0,255\r\n" is 21.
  EXPECT_EQ(written.size(), 148u);
  EXPECT_EQ(written, kWorkedExample);

  // A later run whose folder holds only lamp and moss.
  Editor later = MakeTestEditor({"lamp", "moss"});
  later.workDir = dir.path();
  later.episodeNumber = 2;
  later.mapNumber = 7;
  ASSERT_TRUE(LoadMap(later));
  const auto tiles = Snapshot(later.tiles);
  const auto sectors = Snapshot(later.sectors);
  const auto things = Snapshot(later.things);
  ASSERT_EQ(tiles.size(), 3u);
  ASSERT_EQ(sectors.size(), 2u);
  ASSERT_EQ(things.size(), 1u);
  // The catalogue {lamp, moss} lacks brick, so brick records fall back to index 0, the first
  // texture, while moss resolves to 1. The tiles brick, moss, brick therefore give 0, 1, 0.
  const int expectedTileIndex[] = {0, 1, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tiles[i].textureIndex, expectedTileIndex[i]);
    EXPECT_EQ(tiles[i].texture, later.catalogue.textureImages[expectedTileIndex[i]].get());
    // The orientation field was written as 0, so every reloaded tile reads 0.
    EXPECT_EQ(tiles[i].orientation, 0);
  }
  EXPECT_EQ(tiles[1].flag, 1);
  EXPECT_EQ(tiles[1].id, 4);
  EXPECT_EQ(tiles[2].x, -16);
  EXPECT_EQ(tiles[2].id, 255);
  EXPECT_EQ(sectors[0].textureIndex, 1);
  EXPECT_EQ(sectors[1].textureIndex, 0);
  EXPECT_EQ(sectors[1].sectorClass, 1);
  EXPECT_EQ(sectors[0].y1, 48);
  // Light level is not part of the record, and every loaded sector is expected to come back with
  // 255.
  for (const auto& s : sectors) EXPECT_EQ(s.lightLevel, 255);
  EXPECT_EQ(things[0].textureIndex, 0);
  EXPECT_EQ(things[0].texture, later.catalogue.textureImages[0].get());
  EXPECT_EQ(things[0].flag, 3);
  EXPECT_EQ(things[0].angle, 6);
}

TEST(MapFile, EmptyMapIsSixLines) {
  const Editor e = MakeTestEditor();
  // The three headers take 7, 9 and 8 bytes and the three "0\r\n" lines take 3 each, 33 in all.
  EXPECT_EQ(SerializeMap(e), "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n");
  EXPECT_EQ(SerializeMap(e).size(), 33u);
  // Empty input gives the empty map: missing lines read as empty text, and an empty count parses
  // as 0.
  EXPECT_EQ(LoadAndSerialize(""), SerializeMap(e));
}

TEST(MapFile, FileNameFromEpisodeAndMap) {
  // Episode and map appear in plain decimal with no padding.
  EXPECT_EQ(MapFileName(1, 1), "maps/E1M1.qm");
  EXPECT_EQ(MapFileName(12, 3), "maps/E12M3.qm");
  EXPECT_EQ(MapFileName(0, 255), "maps/E0M255.qm");
}

// Values off the 16-unit grid, negative classes, INT_MIN and INT_MAX all survive a save, load,
// save cycle unchanged; only the byte-wide flag and id are limited to 0..255.
TEST(MapFile, SaveLoadSaveKeepsEveryField) {
  Editor e = MakeTestEditor();
  e.tiles.Append(MakeTile(-32, -48, 2, e, 200, 255));
  e.tiles.Append(MakeTile(5, 7, 1, e, 0, 1));  // off the grid
  e.tiles.Append(MakeTile(INT_MIN, INT_MAX, 0, e, 1, 0));
  e.sectors.Append(MakeSector(300, 64, 64, 16, -16, 2, e));
  e.sectors.Append(MakeSector(-1, INT_MIN, 0, INT_MAX, 3, 1, e));
  e.things.Append(MakeThing(-8, 3, 1, e, 0, 9));
  e.things.Append(MakeThing(16, 16, 2, e, 255, 255));
  const std::string first = SerializeMap(e);

  Editor loaded = MakeTestEditor();
  ReadMapBytes(loaded, Bytes(first), first.size());
  EXPECT_EQ(SerializeMap(loaded), first);
  const auto sectors = Snapshot(loaded.sectors);
  ASSERT_EQ(sectors.size(), 2u);
  EXPECT_EQ(sectors[0].sectorClass, 300);
  EXPECT_EQ(sectors[0].y1, -16);
  EXPECT_EQ(sectors[1].x, INT_MIN);
  EXPECT_EQ(Snapshot(loaded.things)[0].angle, 9);
  EXPECT_EQ(Snapshot(loaded.tiles)[1].x, 5);
}

// A map whose lists and file buffer are large blocks (huge pages, memory
// fresh from the kernel): read into a fresh editor and into one that held
// it already, it saves back byte for byte.
TEST(MapFile, AMapOfLargeBlocksSavesBackByteForByte) {
  Editor e = MakeTestEditor();
  // This builds 200000 tiles and sectors and 100000 things on a 400-wide grid starting at -3000,
  // with every ninth sector 900 wide. The text comes out large enough to span at least two large
  // blocks.
  for (int i = 0; i < 200000; ++i) {
    const int x = (i % 400) * 16 - 3000, y = (i / 400) * 16 - 3000;
    // The uint8_t casts wrap i into 0..255 for the byte fields.
    e.tiles.Append(MakeTile(x, y, i % 3, e, static_cast<uint8_t>(i % 2), static_cast<uint8_t>(i)));
    e.sectors.Append(MakeSector(i % 3, x, y, x + (i % 9 == 0 ? 900 : 16), y + 16, i % 2, e));
    if (i % 2 == 0) e.things.Append(MakeThing(x + 3, y, i % 3, e, static_cast<uint8_t>(i), static_cast<uint8_t>(i % 8)));
  }
  const std::string bytes = SerializeMap(e);
  ASSERT_GE(bytes.size(), 2 * kLargeBlockBytes);
  Editor loaded = MakeTestEditor();
  // The second pass reads into an editor that already holds the same map, so reading over lists
  // already built from large blocks is covered too; only the first pass has to raise
  // LargeBlockBytesHeld.
  for (const char* when : {"fresh", "loaded again"}) {
    SCOPED_TRACE(when);
    const size_t heldBefore = LargeBlockBytesHeld();
    ReadMapBytes(loaded, Bytes(bytes), bytes.size());
    if (std::string(when) == "fresh") {
      EXPECT_GT(LargeBlockBytesHeld(), heldBefore);
    }
    EXPECT_EQ(SerializeMap(loaded), bytes);
  }
}

// Every digit count and sign, each written as std::to_string would.
TEST(MapFile, WritesNumbersInPlainDecimal) {
  Editor e = MakeTestEditor();
  std::string expected = "TILES\r\n";
  // Each x is paired with its bitwise complement as y, so 0 pairs with -1 and INT_MIN with
  // INT_MAX, which covers both signs in the second field.
  const int values[] = {0, 9, 10, 99, 100, 101, 999, 1000, 65535, 1234567, 123456789, 1000000000,
                        INT_MAX, -1, -9, -10, -100, -12345, INT_MIN};
  expected += std::to_string(std::size(values)) + "\r\n";
  for (int v : values) {
    e.tiles.Append(MakeTile(v, ~v, 0, e, 0, 0));
    expected += std::to_string(v) + "," + std::to_string(~v) + ",0,brick,0,0\r\n";
  }
  // Only the tile section is compared; the headers and counts after it are covered elsewhere.
  EXPECT_EQ(SerializeMap(e).substr(0, expected.size()), expected);
}

// The writer counts digits before writing them: every power of ten, one
// below it and one above it, of either sign, up to the widest field.
TEST(MapFile, WritesEveryDigitCountBoundary) {
  Editor e = MakeTestEditor();
  std::vector<int> values;
  // long long keeps power * 10 from overflowing int, and the loop stops after 1000000000 because
  // the next power exceeds INT_MAX. Power 1 gives 0, 1, 2 and their negations, so 0 appears twice;
  // ten powers give 60 values.
  for (long long power = 1; power <= INT_MAX; power *= 10)
    for (long long v : {power - 1, power, power + 1})
      if (v <= INT_MAX) {
        values.push_back(static_cast<int>(v));
        values.push_back(static_cast<int>(-v));
      }
  std::string expected = "TILES\r\n" + std::to_string(values.size()) + "\r\n";
  for (int v : values) {
    e.tiles.Append(MakeTile(v, 0, 0, e, 0, 0));
    expected += std::to_string(v) + ",0,0,brick,0,0\r\n";
  }
  EXPECT_EQ(SerializeMap(e).substr(0, expected.size()), expected);
}

// Reading clears all three lists first, so a file with only a tile section leaves no earlier
// sector or thing behind.
TEST(MapFile, ReadingReplacesTheLists) {
  Editor e = MakeTestEditor();
  e.tiles.Append(MakeTile(0, 0, 0, e, 0, 0));
  e.sectors.Append(MakeSector(0, 0, 0, 16, 16, 0, e));
  e.things.Append(MakeThing(0, 0, 0, e, 0, 0));
  const std::string text = Crlf({"TILES", "1", "16,16,0,moss,0,0"});
  ReadMapBytes(e, Bytes(text), text.size());
  EXPECT_EQ(e.tiles.Count(), 1u);
  EXPECT_EQ(e.sectors.Count(), 0u);
  EXPECT_EQ(e.things.Count(), 0u);
}

// Leading whitespace is skipped, then one optional sign is read; $ starts hex and % starts binary.
// Digits stop at the first byte outside the base, so "%102" is binary 10, which is 2. Values wrap
// modulo 2^32: 4294967297 is 2^32 + 1, giving 1, and 99999999999 minus 23 times 2^32 gives
// 1215752191. No digits at all yields 0.
TEST(MapFile, NumberRule) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},           {" 7", 7},          {"\t\v\f\r\n7", 7},    {"12abc", 12},
      {"$1F", 31},          {"$1f", 31},        {"%101", 5},           {"%102", 2},
      {"-$10", -16},        {"abc", 0},         {"", 0},               {"-", 0},
      {"$", 0},             {"%", 0},           {"+5", 5},             {"+-5", 0},
      {"- 5", 0},           {"4294967297", 1},  {"-2147483648", INT_MIN},
      {"2147483648", INT_MIN}, {"$FFFFFFFF", -1}, {"-1", -1},          {"7 8", 7},
      {"-0", 0},            {"-4294967297", -1}, {"99999999999", 1215752191}, {"--5", 0},
      {"5-", 5},            {"12\r", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

// LF and NUL end a line, and a CR is dropped wherever it stands, so "1\r2\n" is the single line
// "12". A final line needs no ending, and an ending in the last byte opens no further line. After
// the listed lines, Next keeps returning empty text and AtEnd holds.
TEST(MapFile, LineRule) {
  const struct {
    std::string data;
    std::vector<std::string> lines;  // then empty lines forever
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"1\r2\n", {"12"}},
      {"\r\r\n\rx\r", {"", "x"}},
      {std::string("a\0b\nc", 5), {"a", "b", "c"}},
      {"last line without end", {"last line without end"}},
      {"\n\nz", {"", "", "z"}},
      {"", {}},
      // Lines longer than a word, with the bytes below 14 that end nothing.
      {"0123456789abcdef\r\n", {"0123456789abcdef"}},
      {"01234567\r89\tabcdef\x0e\x8d\x0c\n", {"0123456789\tabcdef\x0e\x8d\x0c"}},
      {std::string("0123456789\0abcdefgh\n", 20), {"0123456789", "abcdefgh"}},
      {"\t\t\t\t\t\t\t\t\t\n\xff\xff\xff\xff\xff\xff\xff\xff\xff", {"\t\t\t\t\t\t\t\t\t", "\xff\xff\xff\xff\xff\xff\xff\xff\xff"}},
  };
  for (const auto& c : cases) {
    MapLineReader reader(Bytes(c.data), c.data.size());
    for (const auto& expected : c.lines) EXPECT_EQ(reader.Next(), expected);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.Next(), "");
    EXPECT_TRUE(reader.AtEnd());
  }
}

// The line rule byte by byte, against the reader on random data made of the
// bytes that matter (and their neighbours) at every offset.
TEST(MapFile, LineRuleOnRandomBytes) {
  // The special bytes sit beside neighbours that must not end a line: tab and other low control
  // bytes, and the high-bit twins of LF and CR (0x8a, 0x8d).
  const char alphabet[] = {'a', ',', '\n', '\r', '\0', '\t', '\x0e', '\x0c', '\x8d', '\x8a', '\x80', '\xff'};
  // The fixed seed makes any failure repeatable.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    // From dense to rare special bytes, so lines span several words.
    const unsigned rarity = 1 + rng() % 24;
    std::string data(rng() % 80, 'a');
    for (char& c : data) c = rng() % rarity == 0 ? alphabet[rng() % sizeof alphabet] : static_cast<char>('a' + rng() % 26);
    // Split at every LF and NUL, CRs dropped; an ending at the very end starts no line.
    std::vector<std::string> expected(1);
    for (char c : data) {
      if (c == '\n' || c == '\0')
        expected.emplace_back();
      else if (c != '\r')
        expected.back().push_back(c);
    }
    if (data.empty() || data.back() == '\n' || data.back() == '\0') expected.pop_back();
    MapLineReader reader(Bytes(data), data.size());
    for (const auto& line : expected) ASSERT_EQ(reader.Next(), line) << testing::PrintToString(data);
    ASSERT_EQ(reader.Next(), "") << testing::PrintToString(data);
    ASSERT_TRUE(reader.AtEnd());
  }
}

// An empty line still yields one empty field, and spaces stay inside fields. Cutting stops at the
// count asked for, and the text after that is dropped rather than folded into the last field.
TEST(MapFile, CutsFieldsAtCommasUpToTheFieldsAsked) {
  const struct {
    std::string_view line;
    size_t asked;
    std::vector<std::string_view> fields;
  } cases[] = {
      {"", 6, {""}},
      {"a", 6, {"a"}},
      {"a,", 6, {"a", ""}},
      {"a,,b", 6, {"a", "", "b"}},
      {" a , b", 6, {" a ", " b"}},
      {"1,2,3,4", 2, {"1", "2"}},  // the rest of the line is not one more field
  };
  for (const auto& c : cases) {
    std::string_view out[6];
    const size_t n = CutFields(c.line, out, c.asked);
    EXPECT_EQ(std::vector<std::string_view>(out, out + n), c.fields) << c.line;
  }
}

// The reader's one-pass field cursor against cutting then parsing, on random
// records: plain numbers, signs, spaces, $ and %, empty and missing fields,
// values past 32 bits.
TEST(MapFile, RecordFieldsReadAsCutFieldsAndParseNumber) {
  // The commas appear twice so that empty fields turn up often; the overlong numbers and
  // "-2147483648" test wrapping at the edge of the range.
  const std::string_view pieces[] = {"0", "7", "12", "-", "-5", "+5", " ", "$1f", "%10", "x", ",", ",",
                                     "4294967297", "-2147483648", "99999999999", "\t"};
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string line;
    for (unsigned n = rng() % 16; n > 0; --n) line += pieces[rng() % std::size(pieces)];
    std::string_view cut[6];
    const size_t count = CutFields(line, cut, 6);
    // RecordFields walks the line once, and each Number or Text call consumes the next field;
    // mixing the two calls at random checks that both advance alike. Past the last field it yields
    // empty text, which ParseNumber turns into 0.
    RecordFields fields(line);
    for (size_t i = 0; i < 6; ++i) {
      const std::string_view expected = i < count ? cut[i] : std::string_view();
      if (rng() % 2)
        ASSERT_EQ(fields.Number(), ParseNumber(expected)) << '"' << line << "\" field " << i;
      else
        ASSERT_EQ(fields.Text(), expected) << '"' << line << "\" field " << i;
    }
  }
}

// digits counts the digits consumed. trailing is set when other text follows the digits: spaces
// and tabs there don't count, but a CR does. overflow is set once the value leaves the int32
// range, so "-2147483648" and "$FFFFFFFF" fit while "2147483648" and "$100000000" do not.
TEST(MapFile, NumberScanSaysWhatTheValueLeftOut) {
  const struct {
    const char* text;
    size_t digits;
    bool trailing;
    bool overflow;
  } cases[] = {
      {"12", 2, false, false},          {" 12 \t", 2, false, false},  {"12abc", 2, true, false},
      {"", 0, false, false},            {"-", 0, false, false},       {"2147483647", 10, false, false},
      {"2147483648", 10, false, true},  {"-2147483648", 10, false, false}, {"-2147483649", 10, false, true},
      {"$FFFFFFFF", 8, false, false},   {"$100000000", 9, false, true}, {"99999999999", 11, false, true},
      {"12\r", 2, true, false},
  };
  for (const auto& c : cases) {
    const NumberScan scan = ScanNumber(c.text);
    EXPECT_EQ(scan.value, ParseNumber(c.text)) << c.text;
    EXPECT_EQ(scan.digits, c.digits) << c.text;
    EXPECT_EQ(scan.trailing, c.trailing) << c.text;
    EXPECT_EQ(scan.overflow, c.overflow) << c.text;
  }
}

// Section headers are read and ignored, so counts and records are taken purely by position. A
// surplus record is therefore read as the next header, and that header as a count that parses as
// 0; a shortfall reads the next header and count as records. Byte fields keep the low 8 bits, so
// 300 becomes 44 and -2 becomes 254. Missing fields read as empty text, and a count running past
// the data stops at its end.
TEST(MapFile, ToleratesDamagedAndOddRecords) {
  const struct {
    const char* what;
    std::string text;
    std::string expected;  // what saving the loaded map writes
  } cases[] = {
      {"headers are never looked at",
       "x\n1\n16,16,0,moss,1,2\n\n0\nwhatever\n1\n8,8,3,lamp,4\n",
       Crlf({"TILES", "1", "16,16,0,moss,1,2", "SECTORS", "0", "THINGS", "1", "8,8,3,lamp,4"})},
      {"byte fields keep the low 8 bits, orientation is dropped, class is kept",
       "T\n1\n0,0,5,brick,256,-1\nS\n1\n0,0,0,0,300,moss\nH\n1\n0,0,300,lamp,-2\n",
       Crlf({"TILES", "1", "0,0,0,brick,0,255", "SECTORS", "1", "0,0,0,0,300,moss", "THINGS", "1",
             "0,0,44,lamp,254"})},
      {"short records read missing fields as empty text, the empty name kept",
       "T\n2\n5,6\n,\nS\n1\n1,2,3\nH\n2\n1,2,3,lamp\n7\n",
       Crlf({"TILES", "2", "5,6,0,,0,0", "0,0,0,,0,0", "SECTORS", "1", "1,2,3,0,0,", "THINGS", "2",
             "1,2,3,lamp,0", "7,0,0,,0"})},
      {"extra fields are ignored",
       "T\n1\n1,2,0,moss,3,4,99\nS\n1\n1,2,3,4,1,lamp,99\nH\n1\n1,2,3,moss,5,99\n",
       Crlf({"TILES", "1", "1,2,0,moss,3,4", "SECTORS", "1", "1,2,3,4,1,lamp", "THINGS", "1",
             "1,2,3,moss,5"})},
      {"an empty record line makes no entity but is consumed",
       "T\n3\n1,1,0,moss,0,0\n\n2,2,0,moss,0,0\nS\n0\nH\n0\n",
       Crlf({"TILES", "2", "1,1,0,moss,0,0", "2,2,0,moss,0,0", "SECTORS", "0", "THINGS", "0"})},
      {"a surplus record becomes the next header and the header the count",
       "T\n1\n1,1,0,moss,0,0\n2,2,0,moss,0,0\nSECTORS\n1\nTHINGS\n0\n",
       Crlf({"TILES", "1", "1,1,0,moss,0,0", "SECTORS", "0", "THINGS", "0"})},
      {"a shortfall reads the next header and count as records",
       "T\n3\n1,1,0,moss,0,0\nSECTORS\n1\n0,0,16,16,0,lamp\nTHINGS\n0\n",
       Crlf({"TILES", "3", "1,1,0,moss,0,0", "0,0,0,,0,0", "1,0,0,,0,0", "SECTORS", "0", "THINGS", "0"})},
      {"the file ends inside the records", "T\n5\n1,1,0,moss,0,0\n2,2,0,lamp,0,0",
       Crlf({"TILES", "2", "1,1,0,moss,0,0", "2,2,0,lamp,0,0", "SECTORS", "0", "THINGS", "0"})},
      {"a huge count stops at the end of the data", "T\n2147483647\n1,1,0,moss,0,0\n",
       Crlf({"TILES", "1", "1,1,0,moss,0,0", "SECTORS", "0", "THINGS", "0"})},
      {"a negative count reads no records and the next line is the header",
       "T\n-5\nS\n1\n1,2,3,4,0,moss\nH\n0\n",
       Crlf({"TILES", "0", "SECTORS", "1", "1,2,3,4,0,moss", "THINGS", "0"})},
      {"names match exactly: case and spaces count, and names that match nothing are kept",
       "T\n0\nS\n0\nH\n4\n0,0,0,Moss,0\n0,0,0, moss,0\n0,0,0,moss ,0\n0,0,0,moss,0\n",
       Crlf({"TILES", "0", "SECTORS", "0", "THINGS", "4", "0,0,0,Moss,0", "0,0,0, moss,0", "0,0,0,moss ,0",
             "0,0,0,moss,0"})},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadAndSerialize(c.text), c.expected) << c.what;
}

TEST(MapFile, CountOfTwelveFromACrInsideTheLine) {
  // The CR between 1 and 2 is dropped, so the count line reads 12 rather than 1.
  std::string text = "T\n1\r2\n";
  for (int i = 0; i < 12; ++i) text += std::to_string(i) + ",0,0,moss,0,0\n";
  Editor e = MakeTestEditor();
  ReadMapBytes(e, Bytes(text), text.size());
  EXPECT_EQ(e.tiles.Count(), 12u);
}

TEST(MapFile, DuplicateNamesResolveToTheHighestIndex) {
  // brick stands at both 0 and 2, and the later entry wins.
  Editor e = MakeTestEditor({"brick", "moss", "brick"});
  const std::string text = Crlf({"TILES", "1", "0,0,0,brick,0,0"});
  ReadMapBytes(e, Bytes(text), text.size());
  ASSERT_EQ(e.tiles.Count(), 1u);
  EXPECT_EQ(Snapshot(e.tiles)[0].textureIndex, 2);
  EXPECT_EQ(Snapshot(e.tiles)[0].texture, e.catalogue.textureImages[2].get());
}

// Names are told apart by every byte and its place, at every length: each
// differs from another by one byte, or by two neighbours swapped. Half are
// textures, half are kept.
TEST(MapFile, NamesDifferingInOneByteOrOrderStayApart) {
  const std::string base = "abcdefghijklmnopqrstu";
  std::vector<std::string> names;
  // For each prefix length from 1 to 21, the list gets the prefix itself, every one-byte change to
  // 'Z' and every swap of neighbours. Even-indexed names become the catalogue, so texture i/2
  // matches name i; odd-indexed names stay unresolved.
  for (size_t length = 1; length <= base.size(); ++length) {
    names.push_back(base.substr(0, length));
    for (size_t at = 0; at < length; ++at) {
      std::string changed = base.substr(0, length), swapped = changed;
      changed[at] = 'Z';
      names.push_back(changed);
      if (at + 1 < length) {
        std::swap(swapped[at], swapped[at + 1]);
        names.push_back(swapped);
      }
    }
  }
  std::vector<std::string> textures;
  for (size_t i = 0; i < names.size(); i += 2) textures.push_back(names[i]);
  Editor e = MakeTestEditor(textures);
  std::vector<std::string> lines = {"TILES", std::to_string(names.size())};
  for (const std::string& name : names) lines.push_back("0,0,0," + name + ",0,0");
  for (const char* line : {"SECTORS", "0", "THINGS", "0"}) lines.push_back(line);
  const std::string text = Crlf(lines);
  ReadMapBytes(e, Bytes(text), text.size());
  const std::vector<TTile> tiles = Snapshot(e.tiles);
  ASSERT_EQ(tiles.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (i % 2 == 0)
      EXPECT_EQ(tiles[i].textureIndex, static_cast<int>(i / 2)) << names[i];
    else
      EXPECT_EQ(e.unresolvedNames.at(tiles[i].texture.KeptName() - 1), names[i]);
  }
  EXPECT_EQ(SerializeMap(e), text);
}

TEST(MapFile, NamesThatMatchNoTextureAreKeptAndWrittenBack) {
  // The first catalogue texture stands in for them on screen and in the tools.
  const std::string text = Crlf({"TILES", "3", "0,0,0,gone,0,0", "16,0,0,moss,0,0", "32,0,0,gone,1,2", "SECTORS",
                                 "1", "0,0,16,16,1,old wall", "THINGS", "2", "0,0,0,gone,3", "16,0,0,,0"});
  Editor e = MakeTestEditor();
  // ReadMapBytes returns one use count for each unresolved name, in the order the names were first
  // seen. "gone" appears in two tiles and one thing, so its count is 3. The empty name on the last
  // thing is unresolved as well, because no texture carries it.
  const std::vector<size_t> uses = ReadMapBytes(e, Bytes(text), text.size());
  EXPECT_EQ(e.unresolvedNames, (std::vector<std::string>{"gone", "old wall", ""}));
  EXPECT_EQ(uses, (std::vector<size_t>{3, 1, 1}));
  EXPECT_EQ(DescribeUnresolvedNames(e.unresolvedNames, uses), "\"gone\" (3 records), \"old wall\" (1 record), \"\" (1 record)");
  // With a limit of 1, only the first name is listed and the others are counted; a use count of 1
  // is written as "record", any other as "records".
  EXPECT_EQ(DescribeUnresolvedNames(e.unresolvedNames, uses, 1), "\"gone\" (3 records) and 2 more");
  const TTile gone = Snapshot(e.tiles)[0];
  EXPECT_EQ(gone.textureIndex, 0);
  EXPECT_EQ(gone.texture, e.catalogue.At(0));
  EXPECT_EQ(Snapshot(e.tiles)[1].texture.KeptName(), 0u);
  EXPECT_EQ(SerializeMap(e), text);

  // U says which names are missing, once.
  TempDir dir;
  e.workDir = dir.path();
  std::filesystem::create_directory(dir / "maps");
  WriteFileText(dir / "maps/E1M1.qm", text);
  ::testing::internal::CaptureStderr();
  // LoadMap prints a single stderr line that joins the map's path with the same description of the
  // names.
  EXPECT_TRUE(LoadMap(e));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "The map " + dir.path() + "/maps/E1M1.qm names textures that textures/ lacks: \"gone\" (3 records), "
            "\"old wall\" (1 record), \"\" (1 record); they draw as the first texture and keep their names when "
            "saved\n");
  EXPECT_EQ(SerializeMap(e), text);

  // Reading another map starts a new table.
  const std::string plain = Crlf({"TILES", "1", "0,0,0,moss,0,0", "SECTORS", "0", "THINGS", "0"});
  // The name table and use counts start empty on every read, so a map naming only known textures
  // leaves both empty.
  EXPECT_TRUE(ReadMapBytes(e, Bytes(plain), plain.size()).empty());
  EXPECT_TRUE(e.unresolvedNames.empty());
  EXPECT_EQ(SerializeMap(e), plain);
}

TEST(MapFile, ToolsTakeTheFirstTextureFromAKeptNameAndLeaveTheRestAlone) {
  const std::string text = Crlf({"TILES", "2", "0,0,0,gone,7,9", "16,0,0,gone,0,0", "SECTORS", "0", "THINGS", "0"});
  // Texture 2 is made current so that the pick can be seen to change it.
  FrameRig f(EditMode::kTiles);
  f.editor.currentTexture = f.editor.catalogue.At(2);
  f.editor.currentTextureIndex = 2;
  ReadMapBytes(f.editor, Bytes(text), text.size());
  // A right click picks the look of the tile at (0, 0): the first texture.
  f.input.QueuePointer(4, 4);
  f.input.QueueButtonDown(kMouseRight);
  f.input.QueueButtonUp(kMouseRight);
  f.Frame();
  EXPECT_EQ(f.editor.currentTextureIndex, 0);
  EXPECT_EQ(f.editor.currentTexture, f.editor.catalogue.At(0));
  // Painting over the second one and beside both writes the picked texture.
  f.input.QueuePointer(20, 4);
  f.input.QueueButtonDown(kMouseLeft);
  f.Frame();
  f.input.QueuePointer(36, 4);
  f.Frame();
  f.input.QueueButtonUp(kMouseLeft);
  f.Frame();
  EXPECT_EQ(SerializeMap(f.editor), Crlf({"TILES", "3", "0,0,0,gone,7,9", "16,0,0,brick,7,9", "32,0,0,brick,7,9",
                                          "SECTORS", "0", "THINGS", "0"}));
}

TEST(MapFile, CommaInANameShiftsTheFields) {
  Editor e = MakeTestEditor({"brick", "a,b"});
  e.tiles.Append(MakeTile(16, 32, 1, e, 1, 2));
  const std::string text = SerializeMap(e);
  // The writer puts "a,b" out raw, so the comma becomes a field separator.
  EXPECT_NE(text.find("16,32,0,a,b,1,2\r\n"), std::string::npos);
  Editor loaded = MakeTestEditor({"brick", "a,b"});
  ReadMapBytes(loaded, Bytes(text), text.size());
  const TTile t = Snapshot(loaded.tiles).at(0);
  // On reading, the name is "a", which matches nothing and falls back to index 0. The flag field
  // holds "b", which parses as 0, and the id takes the next field, 1; the trailing 2 is ignored as
  // an extra field.
  EXPECT_EQ(t.textureIndex, 0);
  EXPECT_EQ(t.flag, 0);
  EXPECT_EQ(t.id, 1);
}

TEST(MapFile, EmptyCatalogueWritesEmptyNamesAndLoadsWithoutImages) {
  Editor e = MakeTestEditor({});
  TTile t;
  t.x = 16;
  e.tiles.Append(t);
  TThing th;
  // With no catalogue, any texture index, including 3, is written as an empty name.
  th.textureIndex = 3;  // outside any catalogue
  e.things.Append(th);
  const std::string text = SerializeMap(e);
  EXPECT_EQ(text, Crlf({"TILES", "1", "16,0,0,,0,0", "SECTORS", "0", "THINGS", "1", "0,0,0,,0"}));
  Editor loaded = MakeTestEditor({});
  ReadMapBytes(loaded, Bytes(text), text.size());
  ASSERT_EQ(loaded.tiles.Count(), 1u);
  // An empty catalogue gives no image to point at, so the loaded texture compares equal to nullptr
  // and the thing's index falls to 0.
  EXPECT_EQ(Snapshot(loaded.tiles)[0].texture, nullptr);
  EXPECT_EQ(Snapshot(loaded.things)[0].textureIndex, 0);
}

TEST(MapFile, HugeLinesAndGarbageLoadWithoutHarm) {
  // One 10 MB line: a tile record whose name field is enormous.
  std::string huge = "T\n1\n1,2,0," + std::string(10 << 20, 'n') + ",3,4\n";
  EXPECT_EQ(LoadAndSerialize(huge),
            Crlf({"TILES", "1", "1,2,0," + std::string(10 << 20, 'n') + ",3,4", "SECTORS", "0", "THINGS", "0"}));
  const std::string digits(10 << 20, '9');
  // A single 10 MiB line of nines is read as the tile header. Every later line is missing, so all
  // counts are 0 and the result equals the empty map.
  EXPECT_EQ(LoadAndSerialize(digits), LoadAndSerialize(""));

  std::mt19937 rng(1234);
  for (int round = 0; round < 50; ++round) {
    std::string garbage(1 + rng() % 4000, '\0');
    // Roughly one byte in eight is LF and a little under one in eight is a comma, the rest random.
    // After one load and save, the text must reload to itself.
    for (char& c : garbage) c = static_cast<char>(rng() % 8 == 0 ? '\n' : rng() % 8 == 1 ? ',' : rng());
    const std::string once = LoadAndSerialize(garbage);
    EXPECT_EQ(LoadAndSerialize(once), once);
  }
}

TEST(MapFile, FailedLoadKeepsTheMapAndSaysWhy) {
  TempDir dir;
  Editor e = MakeTestEditor();
  e.workDir = dir.path();
  e.mapNumber = 9;
  e.tiles.Append(MakeTile(16, 16, 1, e, 0, 0));
  testing::internal::CaptureStderr();
  // No file exists at maps/E1M9.qm, so the load fails. The tile list keeps its tile, and the error
  // is a single line naming the file.
  EXPECT_FALSE(LoadMap(e));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.tiles.Count(), 1u);
  EXPECT_NE(err.find("E1M9.qm"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(MapFile, FailedSaveLeavesWhatWasThere) {
  TempDir dir;
  Editor e = MakeTestEditor();
  e.workDir = dir.path();
  e.tiles.Append(MakeTile(16, 16, 1, e, 0, 0));
  // "maps" is a file, so the folder cannot be made.
  const std::string before = "not a folder\r\n\x01\x02";
  // A plain file named maps stands where the folder must be created, so the save fails. The file's
  // bytes, control bytes included, stay as they were, and one error line names E1M1.qm.
  WriteFileText(dir / "maps", before);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveMap(e));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFileText(dir / "maps"), before);
  EXPECT_NE(err.find("E1M1.qm"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(MapFile, SaveCreatesTheFolderAndReplacesAnOldFile) {
  TempDir dir;
  Editor e = MakeTestEditor();
  e.workDir = dir.path();
  // The first save creates maps and finds nothing to replace.
  ASSERT_TRUE(SaveMap(e));
  EXPECT_EQ(ReadFileText(dir / "maps/E1M1.qm"), SerializeMap(e));
  e.things.Append(MakeThing(32, 32, 2, e, 1, 3));
  // The second save puts the first file into maps/.history, so after two saves there is exactly
  // one backup, and nothing else remains beside the map.
  ASSERT_TRUE(SaveMap(e));
  EXPECT_EQ(ReadFileText(dir / "maps/E1M1.qm"), SerializeMap(e));
  // Nothing but the map is left in the folder, and the history folder
  // holds the replaced file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "maps")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".history", "E1M1.qm"}));
  size_t backups = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "maps/.history")) ++backups;
  EXPECT_EQ(backups, 1u);
}

}  // namespace
