// Any bytes given as JSON must be refused or accepted without harm, alike by
// the quick reading and the full parser, and an accepted map must survive
// map file -> JSON -> map file unchanged, through the lists and through the
// streaming paths alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/map_json.h"
#include "map/map_content.h"
#include "map/map_file.h"

using namespace kelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The quick paths read what the full parser reads, and refuse in its words.
  std::string quick, full;
  const auto quickProblem = JsonToMapFile(text, quick);
  const auto fullProblem = JsonToMapFileByFullParser(text, full);
  if (quickProblem != fullProblem || (!quickProblem && quick != full)) {
    std::fprintf(stderr, "the quick reading and the full parser disagree\n");
    std::abort();
  }

  MapContent content;
  Catalogue used;
  if (ReadMapJson(text, content, used)) return 0;
  const std::string map = SerializeMap(content, used);

  MapContent reread;
  std::vector<std::string> names;
  ReadMapBytes(reread, Catalogue(), reinterpret_cast<const uint8_t*>(map.data()), map.size(), &names);
  const std::string json = MapToJson(reread, names, nullptr);
  // The streaming writer, straight from the bytes, writes the same text.
  std::string streamed;
  WriteMapJson(reinterpret_cast<const uint8_t*>(map.data()), map.size(), nullptr, [&](std::string_view piece) {
    streamed.append(piece);
    return true;
  });
  if (streamed != json) {
    std::fprintf(stderr, "the streaming writer and the lists' writer disagree\n");
    std::abort();
  }

  MapContent again;
  Catalogue againNames;
  if (const auto problem = ReadMapJson(json, again, againNames)) {
    std::fprintf(stderr, "the JSON written for an accepted map is refused: %s\n", problem->c_str());
    std::abort();
  }
  std::string direct;
  if (JsonToMapFile(json, direct) || direct != map) {
    std::fprintf(stderr, "JSON -> map file straight gives other bytes than through the lists\n");
    std::abort();
  }
  if (SerializeMap(again, againNames) != map) {
    std::fprintf(stderr, "map file -> JSON -> map file changed the bytes\n");
    std::abort();
  }
  return 0;
}
