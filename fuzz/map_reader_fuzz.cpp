// Any bytes must load without harm, and what a loaded map saves must load
// back to the same map: serialize -> read -> serialize is stable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "map/map_file.h"

using namespace kelmar;

namespace {

Editor& FuzzEditor() {
  static Editor* editor = [] {
    auto* e = new Editor;
    // Names chosen to meet the reader's corner cases: duplicates, an empty
    // name, a comma, a leading space.
    const char* names[] = {"brick", "moss", "brick", "", "a,b", " lamp"};
    for (const char* name : names) {
      auto image = std::make_unique<Image>(MakeImage(4, 4));
      e->catalogue.textureImages.push_back(std::move(image));
      e->catalogue.textureNames.push_back(name);
    }
    e->catalogue.BuildLookup();
    return e;
  }();
  return *editor;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Every loaded entity holds a catalogue index and the image at that index.
void CheckTextures(const Editor& editor) {
  const auto check = [&](const auto& entity) {
    if (entity.textureIndex < 0 || entity.texture != editor.catalogue.At(entity.textureIndex)) {
      std::fprintf(stderr, "entity with texture index %d and a different image\n", entity.textureIndex);
      std::abort();
    }
  };
  editor.tiles.ForEach(check);
  editor.sectors.ForEach(check);
  editor.things.ForEach(check);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Editor& editor = FuzzEditor();
  ReadMapBytes(editor, data, size);
  CheckTextures(editor);
  const std::string first = SerializeMap(editor);
  ReadMapBytes(editor, Bytes(first), first.size());
  const std::string second = SerializeMap(editor);
  if (first != second) {
    std::fprintf(stderr, "map not stable after one round:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
                 second.c_str());
    std::abort();
  }
  return 0;
}
