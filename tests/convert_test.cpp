/*
 * Checks the map converter both ways: map bytes are read by ReadMapBytes and rendered by
 * MapToJson, and JSON is read by ReadMapJson and written back by SerializeMap. Files the editor
 * saves must come back byte for byte. The quick JSON path, JsonToMapFile, must accept, refuse and
 * word its messages exactly as JsonToMapFileByFullParser does. Streamed output from WriteMapJson
 * must equal the list-based JSON and stay within MapJsonSizeBound. RunConvertCommand is driven
 * through captured callbacks, a temporary folder and the global file-fault hook, which each test
 * clears as soon as its command returns.
 */
#include "cli/convert_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/map_json.h"
#include "cli/texture_names.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "platform/file_faults.h"
#include "platform/file_reading.h"
#include "tests/support/test_editor.h"

using namespace kelmar;

namespace {

// Reinterprets the string's own buffer without copying, so the pointer is valid only while the
// string lives unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The optional catalogue goes to MapToJson only, where it supplies the textureIndex values;
// reading always uses an empty Catalogue and collects names in file order.
std::string ToJson(const std::string& bytes, const TextureNames* catalogue = nullptr) {
  MapContent map;
  std::vector<std::string> names;
  ReadMapBytes(map, Catalogue(), Bytes(bytes), bytes.size(), &names);
  return MapToJson(map, names, catalogue);
}

std::string ToMap(const std::string& json) {
  MapContent map;
  Catalogue names;
  // gtest evaluates the streamed *problem only when the expectation fails, so it is never
  // dereferenced when empty; the map is still serialized so the caller's comparison reports as
  // well.
  const auto problem = ReadMapJson(json, map, names);
  EXPECT_FALSE(problem) << *problem;
  return SerializeMap(map, names);
}

// What the editor saves for a catalogue and a few entities of each kind.
std::string SavedByTheEditor(const std::vector<std::string>& names) {
  Editor e = MakeTestEditor(names);
  // For an empty name list last is -1, so the loop below adds nothing and only the stray tile is
  // saved.
  const int last = static_cast<int>(names.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    TTile t;
    // With three names x runs -32, -16, 0, crossing zero so signs are written and read back.
    t.x = i * 16 - 32;
    // The int extremes check that the full 32-bit range survives the text form.
    t.y = i == 0 ? INT_MIN : INT_MAX;
    t.textureIndex = i;
    // Flags count down from 255 and ids go 0, 40, 80…, so both byte fields use the top and bottom
    // of their range; six names give ids up to 200.
    t.flag = static_cast<uint8_t>(255 - i);
    t.id = static_cast<uint8_t>(i * 40);
    e.tiles.Append(t);
    TSector s;
    s.x = i * 16;
    s.y = -i * 16;
    // x1 starts at INT_MIN, so the most negative value appears in a sector as well as a tile.
    s.x1 = INT_MIN + i;
    s.y1 = 48;
    // Alternating 1 and -7 puts a negative class in every list of two or more names.
    s.sectorClass = i % 2 == 0 ? 1 : -7;
    // Sectors use the names in reverse, so a texture index is not tied to the record's position.
    s.textureIndex = last - i;
    e.sectors.Append(s);
    TThing th;
    th.x = i;
    th.y = 0;
    th.flag = static_cast<uint8_t>(i);
    th.angle = static_cast<uint8_t>(200 + i);
    th.textureIndex = i;
    e.things.Append(th);
  }
  // A name outside the catalogue is written as empty text.
  TTile stray;
  // Index 99 lies past the largest catalogue used here, which has six names.
  stray.textureIndex = 99;
  e.tiles.Append(stray);
  // SerializeMap on the editor gives exactly the bytes the editor would save.
  return SerializeMap(e);
}

TEST(Convert, FilesTheEditorWritesComeBackByteForByte) {
  const std::vector<std::pair<std::string, std::string>> maps = {
      {"empty map", SavedByTheEditor({})},
      {"plain names", SavedByTheEditor({"brick", "moss", "lamp"})},
      // Bytes JSON must escape, a non-UTF-8 file name, spaces and UTF-8.
      {"awkward names", SavedByTheEditor({"q\"uote\\back", "tab\there\x01", "caf\xe9", " spaced ", "日本", ""})},
      {"demo map", ReadFileText(KELMAR_SOURCE_DIR "/demo/maps/E1M1.qm")},
  };
  // Each map goes bytes to JSON to bytes; the JSON is printed on failure so the field that changed
  // can be found.
  for (const auto& [label, map] : maps) {
    // An empty map, for example from an unreadable demo file, would round-trip trivially, so it is
    // refused first.
    ASSERT_FALSE(map.empty()) << label;
    const std::string json = ToJson(map);
    EXPECT_EQ(ToMap(json), map) << label << "\n" << json;
  }
}

TEST(Convert, JsonShowsWhatTheEditorReadsNotWhatTheFileSays) {
  // Lenient numbers, a short thing record, bytes that wrap, an empty record
  // line, a catalogue with a name twice.
  const std::string map =
      "TILES\r\n2\r\n$10, 7,9,moss,300,-1\r\n\r\nSECTORS\r\n 1\r\n1,2,3,4,%101,brick\r\n"
      "THINGS\r\n1\r\n-$10,12abc,1,lamp\r\n";
  // The catalogue holds brick twice; the expected JSON gives the sector index 2, the later of the
  // two, and lamp, which is absent, gets null.
  TextureNames catalogue({"brick", "moss", "brick"});
  // Worked readings from the expected text: $10 gives 16, flag 300 wraps to 44, id -1 wraps to
  // 255, %101 gives class 5, -$10 gives -16, 12abc gives 12, and the short thing record gets angle
  // 0. The tile count says 2 but only one tile comes out.
  EXPECT_EQ(ToJson(map, &catalogue),
            "{\n"
            "  \"tiles\": [\n"
            "    {\"x\": 16, \"y\": 7, \"texture\": \"moss\", \"textureIndex\": 1, \"flag\": 44, \"id\": 255}\n"
            "  ],\n"
            "  \"sectors\": [\n"
            "    {\"x\": 1, \"y\": 2, \"x1\": 3, \"y1\": 4, \"class\": 5, \"texture\": \"brick\", \"textureIndex\": 2}\n"
            "  ],\n"
            "  \"things\": [\n"
            "    {\"x\": -16, \"y\": 12, \"flag\": 1, \"texture\": \"lamp\", \"textureIndex\": null, \"angle\": 0}\n"
            "  ]\n"
            "}\n");
}

TEST(Convert, NonUtf8NamesKeepTheirBytes) {
  const std::string json = ToJson("TILES\r\n1\r\n0,0,0,caf\xe9,0,0\r\n");
  // The name shows as UTF-8 text with the replacement character for the bad byte, beside
  // textureBytes holding the raw bytes as hex.
  EXPECT_NE(json.find("\"texture\": \"caf\xef\xbf\xbd\", \"textureBytes\": \"636166e9\""), std::string::npos) << json;
  // Hand-written JSON may give the bytes too; they win over the text.
  EXPECT_EQ(ToMap(R"({"things": [{"x": 0, "y": 0, "flag": 0, "texture": "x", "textureBytes": "4142", "angle": 2}]})"),
            "TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n1\r\n0,0,0,AB,2\r\n");
}

TEST(Convert, AcceptsWhatScriptsWrite) {
  // Sections in any order or left out, whole floats, the index ignored.
  EXPECT_EQ(ToMap(R"({"sectors": [{"class": 1, "texture": "m", "y1": 4.0, "x1": 3, "y": -2, "x": 1e1,
                      "textureIndex": null}],
                      "tiles": [{"x": 0, "y": 0, "texture": "", "flag": 255, "id": 0, "textureIndex": 7}]})"),
            "TILES\r\n1\r\n0,0,0,,255,0\r\nSECTORS\r\n1\r\n10,-2,3,4,1,m\r\nTHINGS\r\n0\r\n");
}

TEST(Convert, InvalidJsonNamesThePathOfTheBadValue) {
  // A valid record placed first lets the cases check that the index in the path counts records, as
  // in tiles[1].
  const std::string tile = R"({"x": 0, "y": 0, "texture": "a", "flag": 0, "id": 0})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"tiles": [)" + tile + "," + R"({"x": 0, "y": 0, "texture": "a", "flag": 300, "id": 0}]})",
       "tiles[1].flag: 300 is not a byte"},
      {R"({"things": [{"x": 0, "y": 0, "flag": -1, "texture": "a", "angle": 0}]})", "things[0].flag: -1 is not a byte"},
      {R"({"tiles": [{"x": 2147483648, "y": 0, "texture": "a", "flag": 0, "id": 0}]})",
       "tiles[0].x: 2147483648 is outside -2147483648..2147483647"},
      {R"({"tiles": [{"x": 1.5, "y": 0, "texture": "a", "flag": 0, "id": 0}]})", "tiles[0].x: 1.5 is not a whole number"},
      {R"({"tiles": [{"x": 0, "y": 18446744073709551616, "texture": "a", "flag": 0, "id": 0}]})",
       "tiles[0].y: 1.8446744073709552e+19 is outside -2147483648..2147483647"},
      {R"({"tiles": [{"x": "1", "y": 0, "texture": "a", "flag": 0, "id": 0}]})",
       "tiles[0].x: expected a whole number, got a string"},
      {R"({"tiles": [{"x": [1], "y": 0, "texture": "a", "flag": 0, "id": 0}]})",
       "tiles[0].x: expected a whole number, got an array"},
      {R"({"tiles": [{"y": 0, "texture": "a", "flag": 0, "id": 0}]})", "tiles[0]: missing x"},
      {R"({"tiles": [{"x": 0, "x": 0, "y": 0, "texture": "a", "flag": 0, "id": 0}]})", "tiles[0].x: appears twice"},
      {R"({"tiles": [{"x": 0, "y": 0, "texture": "a", "flag": 0, "id": 0, "angle": 0}]})",
       "tiles[0].angle: unknown field (expected x, y, texture, flag, id, textureBytes, textureIndex)"},
      {R"({"sectors": [{"x": 0, "y": 0, "x1": 0, "y1": 0, "class": 0, "texture": 5}]})",
       "sectors[0].texture: expected a string, got a number"},
      {R"({"tiles": [{"x": 0, "y": 0, "texture": "a,b", "flag": 0, "id": 0}]})",
       R"(tiles[0].texture: "a,b" contains a comma, which separates the fields of a map file)"},
      {R"({"tiles": [{"x": 0, "y": 0, "texture": "a\nb", "flag": 0, "id": 0}]})",
       R"(tiles[0].texture: "a\nb" contains a line break or NUL byte, which a map file cannot hold)"},
      {R"({"tiles": [{"x": 0, "y": 0, "texture": "a", "textureBytes": "610", "flag": 0, "id": 0}]})",
       R"(tiles[0].textureBytes: "610" is not pairs of hex digits)"},
      {R"({"tiles": [{"x": 0, "y": 0, "texture": "a", "textureBytes": "00", "flag": 0, "id": 0}]})",
       R"(tiles[0].textureBytes: "\u0000" contains a line break or NUL byte, which a map file cannot hold)"},
      {R"({"tiles": [)" + tile + R"(, 5]})", "tiles[1]: expected an object, got a number"},
      {R"({"tiles": {}})", "tiles: expected an array, got an object"},
      {R"({"tiles": [], "tiles": []})", "tiles: appears twice"},
      {R"({"walls": []})", "walls: unknown field (expected tiles, sectors or things)"},
      {R"([])", "top level: expected an object with tiles, sectors and things, got an array"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {R"({"tiles": [)", "parse error at line 1, column 12: syntax error while parsing value - unexpected end of input; "
                         "expected '[', '{', or a literal"},
  };
  // Messages are matched by substring, so any context around the path may change without breaking
  // these cases.
  for (const auto& [json, message] : cases) {
    MapContent map;
    Catalogue names;
    const auto problem = ReadMapJson(json, map, names);
    ASSERT_TRUE(problem) << json;
    EXPECT_NE(problem->find(message), std::string::npos) << json << "\n  gave: " << *problem;
  }
}

// A number counts for what its digits say, not for the double nearest to
// it; beyond the range it is out of range, whatever its form.
TEST(Convert, NumbersAreTakenAsWritten) {
  struct Case {
    std::string x;
    // A result without a space is the x expected in the map line; one with a space is part of the
    // expected message.
    std::string result;  // the x written to the map file, or the message
  };
  // 15.9999999999999999 would round to 16 as a double, yet it must be refused;
  // 0e999999999999999999 is zero despite its exponent; -0.0 is written as 0 without a sign.
  const std::vector<Case> cases = {
      {"16", "16"},
      {"1.6e1", "16"},
      {"1600e-2", "16"},
      {"-0.0", "0"},
      {"0e999999999999999999", "0"},
      {"-2147483648.000", "-2147483648"},
      {"15.9999999999999999", "tiles[0].x: 15.9999999999999999 is not a whole number"},
      {"1e-400", "tiles[0].x: 1e-400 is not a whole number"},
      {"16.00000000000000000001", "tiles[0].x: 16.00000000000000000001 is not a whole number"},
      {"2147483647.5", "tiles[0].x: 2147483647.5 is not a whole number"},
      {"2147483648", "tiles[0].x: 2147483648 is outside -2147483648..2147483647"},
      {"9223372036854775807", "tiles[0].x: 9223372036854775807 is outside -2147483648..2147483647"},
      {"9223372036854775808", "tiles[0].x: 9223372036854775808 is outside -2147483648..2147483647"},
      {"-9223372036854775809", "is outside -2147483648..2147483647"},
      {"1e300", "is outside -2147483648..2147483647"},
  };
  for (const Case& c : cases) {
    const std::string json = R"({"tiles": [{"x": )" + c.x + R"(, "y": 0, "texture": "a", "flag": 0, "id": 0}]})";
    MapContent map;
    Catalogue names;
    const auto problem = ReadMapJson(json, map, names);
    // This branch choice relies on numbers never containing a space and messages always containing
    // one.
    if (c.result.find(' ') == std::string::npos) {
      ASSERT_FALSE(problem) << c.x << ": " << *problem;
      EXPECT_EQ(SerializeMap(map, names), "TILES\r\n1\r\n" + c.result + ",0,0,a,0,0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n");
    } else {
      ASSERT_TRUE(problem) << c.x;
      EXPECT_NE(problem->find(c.result), std::string::npos) << c.x << "\n  gave: " << *problem;
    }
  }
}

// The plain JSON most files hold is read by a quick path; whatever it is
// given, it must refuse exactly what the full parser refuses, and say so in
// the full parser's words.
TEST(Convert, QuickAndFullReadingAgree) {
  // A valid record, so that each refused document below has exactly one syntax fault of its own.
  const std::string tile = R"({"x": 0, "y": 0, "texture": "a", "flag": 0, "id": 0})";
  const std::vector<std::string> refused = {
      R"({"tiles": [)" + tile + ",]}",
      R"({"tiles": [], })",
      R"({"tiles": [{"x": 01, "y": 0, "texture": "a", "flag": 0, "id": 0}]})",
      R"({"tiles": [{"x": -, "y": 0, "texture": "a", "flag": 0, "id": 0}]})",
      R"({"tiles": [{"x": 0, "y": 0, "texture": "a", "flag": 0, "id": 0, }]})",
      R"({tiles: []})",
      R"({"tiles": [] "things": []})",
      R"({"tiles": []} {})",
      R"({"tiles": [)" + tile + "]",
      R"({"tiles": [{"x": 0, "y": 0, "texture": "a)" "\x01" R"(", "flag": 0, "id": 0}]})",
      R"({"tiles": [{"x": 0, "y": 0, "texture": "a", "flag": tru, "id": 0}]})",
  };
  // Every refusal must contain the full parser's phrase, so the quick path cannot report a
  // different kind of message for these inputs.
  for (const std::string& json : refused) {
    std::string bytes;
    const auto problem = JsonToMapFile(json, bytes);
    ASSERT_TRUE(problem) << json;
    EXPECT_NE(problem->find("syntax error"), std::string::npos) << json << "\n  gave: " << *problem;
  }
  // Accepted alike, the quick path's forms and the full parser's.
  const std::string plain = R"({"tiles": [{"x": -16, "y": 0, "texture": "a b", "flag": 255, "id": 0}]})";
  const std::string escaped = R"({"tiles": [{"x": -16, "y": 0e0, "texture": "a\u0020b", "flag": 255, "id": 0}]})";
  EXPECT_EQ(ToMap(plain), ToMap(escaped));
}

// Records in the converter's own layout are read straight into the map line;
// every record near that layout must come out as the full parser reads it:
// the same bytes, or the same refusal in the same words.
TEST(Convert, QuickRecordsReadAsTheFullParserReadsThem) {
  const std::string tile = R"({"x": 1, "y": 2, "texture": "a", "flag": 3, "id": 4})";
  // Each helper varies one field of an otherwise valid tile, so acceptance depends only on that
  // field.
  auto x = [](const std::string& v) { return R"({"x": )" + v + R"(, "y": 2, "texture": "a", "flag": 3, "id": 4})"; };
  auto flag = [](const std::string& v) { return R"({"x": 1, "y": 2, "texture": "a", "flag": )" + v + R"(, "id": 4})"; };
  auto name = [](const std::string& v) { return R"({"x": 1, "y": 2, "texture": ")" + v + R"(", "flag": 3, "id": 4})"; };
  auto index = [](const std::string& v) {
    return R"({"x": 1, "y": 2, "texture": "a", "textureIndex": )" + v + R"(, "flag": 3, "id": 4})";
  };
  struct Case {
    std::string tiles;  // the tiles array's contents, or a whole document when it opens with {"
    bool accepted;
  };
  const std::vector<Case> cases = {
      {tile, true},
      {R"({"x":1,"y":2,"texture":"a","flag":3,"id":4})", true},
      {"\r\n\t{ \"x\" :\t1 ,\n\"y\"\r: 2,\"texture\" : \"a\" , \"flag\":3, \"id\" :4 \n}\t", true},
      {tile + ", " + tile + "," + tile, true},
      {R"({"y": 2, "x": 1, "texture": "a", "flag": 3, "id": 4})", true},
      {R"({"x": 1, "y": 2, "texture": "a", "flag": 3})", false},
      {R"({"x": 1, "y": 2, "texture": "a", "flag": 3, "id": 4, "angle": 0})", false},
      {R"({"x": 1, "y": 2, "texture": "a", "flag": 3, "id": 4, "id": 4})", false},
      {R"({"x": 1, "x": 1, "y": 2, "texture": "a", "flag": 3, "id": 4})", false},
      {R"({"xx": 1, "y": 2, "texture": "a", "flag": 3, "id": 4})", false},
      {R"({"x\u0000": 1, "y": 2, "texture": "a", "flag": 3, "id": 4})", false},
      {"{}", false},
      {x("2147483647"), true},
      {x("-2147483648"), true},
      {x("2147483648"), false},
      {x("-2147483649"), false},
      {x("1000000000"), true},
      {x("12345678901"), false},
      {x("-0"), true},
      {x("01"), false},
      {x("-01"), false},
      {x("00"), false},
      {x("-"), false},
      {x("1.0"), true},
      {x("1.5"), false},
      {x("1e1"), true},
      {x("1E1"), true},
      {x("-0.0"), true},
      {x("\"1\""), false},
      {x("null"), false},
      {x("true"), false},
      {flag("255"), true},
      {flag("256"), false},
      {flag("-1"), false},
      {flag("-0"), true},
      {flag("[3]"), false},
      {flag("{}"), false},
      {index("7"), true},
      {index("null"), true},
      {index("2147483647"), true},
      {index("2147483648"), false},
      {index("-1"), false},
      {index("\"7\""), false},
      {R"({"x": 1, "y": 2, "textureIndex": 7, "texture": "a", "flag": 3, "id": 4})", true},
      {R"({"x": 1, "y": 2, "texture": "a", "flag": 3, "id": 4, "textureIndex": 7})", true},
      {R"({"x": 1, "y": 2, "texture": "a", "textureBytes": "4142", "flag": 3, "id": 4})", true},
      {name(std::string(300, 'n')), true},
      {name(""), true},
      {name(" a b "), true},
      {name(R"(q\"uote)"), true},
      {name(R"(back\\slash)"), true},
      {name(R"(\u0041)"), true},
      {name("日本"), true},
      {name("a,b"), false},
      {name("a\tb"), false},
      {name(R"(a\nb)"), false},
      {name("\x7f"), true},
      {name("\xff"), false},
      {tile + ", " + x("2147483648"), false},
      {tile + ", 5", false},
      {tile + ", " + tile.substr(0, 20), false},
      {R"({"tiles": [{"x": 1, "y": 2, "texture": "a", "flag": 3, "id": 4)", false},
      {R"({"tiles": [{"x": 1, "y")", false},
      {R"({"tiles": [{"x": 1, "y": 2, "texture": "a)", false},
      {R"({"sectors": [{"x": 1, "y": 2, "x1": -3, "y1": 4, "class": -5, "texture": "s", "textureIndex": null}],
          "things": [{"x": 1, "y": 2, "flag": 255, "texture": "t", "angle": 255}]})", true},
      {R"({"sectors": [{"x": 1, "y": 2, "x1": 3, "y1": 4, "texture": "s", "class": 5}]})", true},
      {R"({"things": [{"x": 1, "y": 2, "flag": 3, "texture": "t", "angle": 256}]})", false},
      {R"({"things": [{"x": 1, "y": 2, "flag": 3, "texture": "t"}]})", false},
  };
  for (const Case& c : cases) {
    // A case that opens with {" and contains ": [ is a whole document; a lone record such as tile
    // opens the same way but has no array, so it is wrapped in a tiles list.
    const std::string json = c.tiles.rfind("{\"", 0) == 0 && c.tiles.find("\": [") != std::string::npos
                                 ? c.tiles
                                 : R"({"tiles": [)" + c.tiles + "]}";
    std::string quick, full;
    // Both readers get the same text; comparing the optionals demands the same refusal wording, or
    // success from both.
    const auto quickProblem = JsonToMapFile(json, quick);
    const auto fullProblem = JsonToMapFileByFullParser(json, full);
    EXPECT_EQ(!quickProblem, c.accepted) << json << "\n  gave: " << quickProblem.value_or("");
    EXPECT_EQ(quickProblem, fullProblem) << json;
    // Bytes are compared only when both accept, since a refused conversion leaves no defined
    // output.
    if (!quickProblem && !fullProblem) {
      EXPECT_EQ(quick, full) << json;
    }
  }
}

// JSON text holds no NUL byte; one must not end the text early and let what
// follows it pass unread.
TEST(Convert, NulByteIsRefusedWhereverItStands) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL bytes, which a plain literal converted to std::string
  // would cut off.
  for (const std::string& json : {"{\"tiles\":[]}\0garbage"s, "{\"tiles\":[]}\0"s, "\0"s,
                                  "{\"tiles\":[]}\n \0{"s}) {
    MapContent map;
    Catalogue names;
    const auto problem = ReadMapJson(json, map, names);
    ASSERT_TRUE(problem) << json.size();
    EXPECT_NE(problem->find("a NUL byte"), std::string::npos) << *problem;
  }
  std::string bytes;
  const auto problem = JsonToMapFile("{\"tiles\":[]}\n  \0"s, bytes);
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem, "parse error at line 2, column 3: a NUL byte, which JSON text cannot hold");
}

// The JSON written straight from a map file's bytes, in pieces, is the JSON
// of the lists the editor loads from them, and never longer than the bound
// the converter uses to skip measuring it first.
TEST(Convert, StreamedJsonIsTheListsJsonWithinItsBound) {
  // 60000 records make enough output that the writer must hand it to the sink in more than one
  // piece.
  std::string big = "TILES\r\n60000\r\n";
  for (int i = 0; i < 60000; ++i) big += std::to_string(i * 16) + ",-16,0,wall" + std::to_string(i % 3) + ",1,2\r\n";
  std::string shortLines = "TILES\r\n5000\r\n";
  // Records of one byte each, ending in a bare newline, cover the smallest record against the size
  // bound.
  for (int i = 0; i < 5000; ++i) shortLines += "x\n";
  std::string controlNames = "THINGS\r\n3\r\n";
  // Forty bytes of 0x01, 0x7f or 0xff per name are the names whose JSON form is longest per byte,
  // pressing the bound hardest.
  for (int i = 0; i < 3; ++i) controlNames += "0,0,0," + std::string(40, static_cast<char>(i == 0 ? 1 : i == 1 ? 0x7f : 0xff)) + ",1\r\n";
  const std::vector<std::pair<std::string, std::string>> maps = {
      {"demo map", ReadFileText(KELMAR_SOURCE_DIR "/demo/maps/E1M1.qm")},
      {"awkward names", SavedByTheEditor({"q\"uote\\back", "tab\there\x01", "caf\xe9", " spaced ", "日本", ""})},
      {"more than one piece", big},
      {"one-byte records", shortLines},
      {"names of escaped bytes", "TILES\r\n0\r\nSECTORS\r\n0\r\n" + controlNames},
      {"nothing", ""},
  };
  const TextureNames catalogue({"wall1", "moss"});
  for (const auto& [label, map] : maps) {
    // Each map is streamed with and without a catalogue, since the catalogue adds textureIndex
    // values to the output.
    for (const TextureNames* names : {static_cast<const TextureNames*>(nullptr), &catalogue}) {
      std::string streamed;
      size_t pieces = 0;
      // The sink appends each piece and returns true to ask for more; WriteMapJson returns whether
      // the writing ran to the end.
      ASSERT_TRUE(WriteMapJson(Bytes(map), map.size(), names, [&](std::string_view piece) {
        streamed += piece;
        ++pieces;
        return true;
      }));
      EXPECT_EQ(streamed, ToJson(map, names)) << label;
      // The bound is computed from the map bytes alone, before any JSON is written.
      EXPECT_LE(streamed.size(), MapJsonSizeBound(Bytes(map), map.size())) << label;
      if (label == "more than one piece") {
        EXPECT_GT(pieces, 1u);
      }
    }
  }
  // A sink that refuses stops the writing and says so.
  EXPECT_FALSE(WriteMapJson(Bytes(big), big.size(), nullptr, [](std::string_view) { return false; }));
}

// out collects lines from the first callback, err from the second, each with a newline added;
// stdoutBytes holds raw output bytes.
struct CommandResult {
  int status;
  std::string out, err, stdoutBytes;
};

CommandResult Convert(const std::vector<std::string>& args) {
  CommandResult r{};
  r.status = RunConvertCommand(
      args, [&](std::string_view line) { r.out += std::string(line) + "\n"; },
      [&](std::string_view line) { r.err += std::string(line) + "\n"; },
      [&](std::string_view bytes) {
        r.stdoutBytes += bytes;
        return true;
      });
  return r;
}

TEST(ConvertCommand, InvalidJsonLeavesTheOutputAlone) {
  TempDir dir;
  WriteFileText(dir / "bad.json", R"({"tiles": [{"x": 0, "y": 0, "texture": "a", "flag": 256, "id": 0}]})");
  WriteFileText(dir / "old.qm", "keep me");
  // "-" names standard output and is passed as it is, not joined to the temporary folder.
  for (const std::string out : {"new.qm", "old.qm", "-"}) {
    const CommandResult r = Convert({dir / "bad.json", "-o", out == "-" ? out : dir / out});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kelmar-convert: " + (dir / "bad.json") + ": tiles[0].flag: 256 is not a byte\n");
    EXPECT_EQ(r.stdoutBytes, "");
  }
  EXPECT_EQ(ReadFileText(dir / "old.qm"), "keep me");
  auto left = *ListFolder(dir.path());
  std::sort(left.begin(), left.end());
  // The listing includes . and .., so any temporary file left by a refused run would show here.
  EXPECT_EQ(left, (std::vector<std::string>{".", "..", "bad.json", "old.qm"}));
}

// JSON is written to the output as the map is read; a write that fails
// half-way must leave the file it was to replace as it was, and no
// temporary file behind.
TEST(ConvertCommand, WriteFailingMidStreamKeepsTheOldFile) {
  TempDir dir;
  // 40000 records ensure the output takes several writes, so the second one falls mid-stream.
  std::string map = "TILES\r\n40000\r\n";
  for (int i = 0; i < 40000; ++i) map += std::to_string(i * 16) + ",0,0,wall,0,0\r\n";
  WriteFileText(dir / "in.qm", map);
  WriteFileText(dir / "out.json", "keep me");
  int writes = 0;
  // The hook returns an errno for a file step: ENOSPC for the second write, 0 for every other
  // step.
  SetFileFaultHook([&](FileStep step, const std::string&) { return step == FileStep::kWrite && ++writes == 2 ? ENOSPC : 0; });
  const CommandResult r = Convert({dir / "in.qm", "-o", dir / "out.json"});
  // The hook is global, so it is cleared before any assertion can end the test and leave it set
  // for later ones.
  SetFileFaultHook(nullptr);
  // Exactly two writes show that the run stopped at the failing write and did not go on.
  EXPECT_EQ(writes, 2);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(dir / "out.json"), "keep me");
  auto left = *ListFolder(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".", "..", "in.qm", "out.json"}));
  // Standard output refusing a piece is a failed write, not a success.
  CommandResult closed{};
  // The third callback returns false, as a closed standard output would, with the file input from
  // above.
  closed.status = RunConvertCommand(
      {dir / "in.qm"}, [](std::string_view) {}, [&](std::string_view line) { closed.err += std::string(line) + "\n"; },
      [](std::string_view) { return false; });
  EXPECT_EQ(closed.status, 2);
  EXPECT_EQ(closed.err, "kelmar-convert: cannot write to standard output\n");
}

TEST(ConvertCommand, ArgumentsAndFiles) {
  TempDir dir;
  const std::string demo = KELMAR_SOURCE_DIR "/demo/maps/E1M1.qm";
  EXPECT_EQ(Convert({"--version"}).out.rfind("kelmar-convert ", 0), 0u);
  // Status 2 is used here both for bad arguments and for files that cannot be read or written.
  EXPECT_EQ(Convert({}).status, 2);
  EXPECT_EQ(Convert({demo, "--frobnicate"}).status, 2);
  EXPECT_EQ(Convert({demo, "-o", "--textures", dir.path()}).status, 2);  // -o's value left out
  EXPECT_EQ(Convert({demo, "-o", dir / "a.json", "-o", dir / "b.json"}).status, 2);
  EXPECT_EQ(Convert({demo, demo}).status, 2);
  EXPECT_EQ(Convert({dir / "missing.qm"}).status, 2);
  EXPECT_EQ(Convert({dir / "x.json", "--textures", dir.path()}).status, 2);
  EXPECT_EQ(Convert({demo, "--textures", dir / "no-such-folder"}).status, 2);
  // Naming the input file as the output is refused.
  EXPECT_EQ(Convert({demo, "-o", demo}).status, 2);

  // Through files both ways, the texture folder beside the map counted.
  ASSERT_EQ(Convert({demo, "-o", dir / "E1M1.JSON", "--textures", KELMAR_SOURCE_DIR "/demo/textures"}).status, 0);
  EXPECT_NE(ReadFileText(dir / "E1M1.JSON").find("\"textureIndex\": "), std::string::npos);
  ASSERT_EQ(Convert({dir / "E1M1.JSON", "-o", dir / "E1M1.qm"}).status, 0);
  // Converting the JSON back must give the demo map's exact bytes.
  EXPECT_EQ(ReadFileText(dir / "E1M1.qm"), ReadFileText(demo));
  // No -o: standard output.
  EXPECT_EQ(Convert({demo}).stdoutBytes, ToJson(ReadFileText(demo)));
}

}  // namespace
