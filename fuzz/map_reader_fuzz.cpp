// Any bytes must load without harm, and what a loaded map saves must load
// back to the same map: serialize -> read -> serialize is stable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "map/map_file.h"
#include "tests/support/catalogue_fixture.h"

using namespace kelmar;

namespace {

// Names chosen to meet the reader's corner cases: duplicates, an empty name,
// a comma, a leading space.
const Catalogue& FuzzCatalogue() {
  static const Catalogue catalogue =
      MakeCatalogue({"brick", "moss", "brick", "", "a,b", " lamp"}, [](int) { return MakeImage(4, 4); });
  return catalogue;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Every loaded entity holds a catalogue index and the image at that index.
void CheckTextures(const MapContent& map, const Catalogue& catalogue) {
  const auto check = [&](const auto& entity) {
    if (entity.textureIndex < 0 || entity.texture != catalogue.At(entity.textureIndex)) {
      std::fprintf(stderr, "entity with texture index %d and a different image\n", entity.textureIndex);
      std::abort();
    }
  };
  map.tiles.ForEach(check);
  map.sectors.ForEach(check);
  map.things.ForEach(check);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Catalogue& catalogue = FuzzCatalogue();
  static MapContent map;
  ReadMapBytes(map, catalogue, data, size);
  CheckTextures(map, catalogue);
  const std::string first = SerializeMap(map, catalogue);
  ReadMapBytes(map, catalogue, Bytes(first), first.size());
  const std::string second = SerializeMap(map, catalogue);
  if (first != second) {
    std::fprintf(stderr, "map not stable after one round:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
                 second.c_str());
    std::abort();
  }
  return 0;
}
