// kelmar-check's reading path on any bytes: no crash, findings in line order
// within the file's lines and the per-file cap, printable output, and the
// same entities counted as the editor's reader creates.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "map/map_file.h"
#include "cli/check_map.h"
#include "cli/texture_names.h"

using namespace kelmar;

namespace {

// Names that meet the checker's corner cases: duplicates, an empty name,
// commas, a leading space, a different case.
const std::vector<std::string> kNames = {"brick", "moss", "brick", "", "a,b", " lamp", "a,b,c", "Moss"};

Editor& ReaderEditor() {
  static Editor* editor = [] {
    auto* e = new Editor;
    for (const std::string& name : kNames) {
      e->catalogue.textureImages.push_back(std::make_unique<Image>(MakeImage(4, 4)));
      e->catalogue.textureNames.push_back(name);
    }
    e->catalogue.BuildLookup();
    return e;
  }();
  return *editor;
}

void Fail(const char* what, const MapFinding& f) {
  std::fprintf(stderr, "%s: line %d [%s] %s\n", what, f.line, f.code.c_str(), f.message.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TextureNames names(kNames);
  // Lines the reader can number: every LF or NUL ends one, plus the last.
  size_t lineCount = 1;
  for (size_t i = 0; i < size; ++i) lineCount += data[i] == '\n' || data[i] == '\0';

  for (const TextureNames* textures : {&names, static_cast<const TextureNames*>(nullptr)}) {
    int previousLine = 0;
    size_t findings = 0;
    const MapRecordCounts counts = CheckMapBytes("m.qm", data, size, textures, [&](const MapFinding& f) {
      ++findings;
      if (f.line < previousLine) Fail("findings out of line order", f);
      if (f.line < 1 || static_cast<size_t>(f.line) > lineCount + 1) Fail("line outside the file", f);
      if (f.code.empty() || f.message.empty()) Fail("empty finding", f);
      for (char c : FindingLine(f))
        if (static_cast<unsigned char>(c) < 0x20) Fail("control byte in the output line", f);
      for (char c : FindingJson(f))
        if (static_cast<unsigned char>(c) < 0x20) Fail("control byte in the JSON", f);
      previousLine = f.line;
    });
    if (findings > static_cast<size_t>(kMaxFindingsPerFile) + 1) {
      std::fprintf(stderr, "%zu findings, over the cap\n", findings);
      std::abort();
    }
    Editor& editor = ReaderEditor();
    ReadMapBytes(editor, data, size);
    if (counts.tiles != editor.tiles.Count() || counts.sectors != editor.sectors.Count() ||
        counts.things != editor.things.Count()) {
      std::fprintf(stderr, "checker counted %zu/%zu/%zu entities, the reader made %zu/%zu/%zu\n", counts.tiles,
                   counts.sectors, counts.things, editor.tiles.Count(), editor.sectors.Count(),
                   editor.things.Count());
      std::abort();
    }
  }
  return 0;
}
