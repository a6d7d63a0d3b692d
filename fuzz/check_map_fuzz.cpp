// kelmar-check's reading path on any bytes: no crash, findings in line order
// within the file's lines and the per-file cap, printable output, and for
// every record the same values as the editor's reader loads, field by field.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/check_map.h"
#include "cli/texture_names.h"
#include "map/map_file.h"

using namespace kelmar;

namespace {

// Names that meet the checker's corner cases: duplicates, an empty name,
// commas, a leading space, a different case.
const std::vector<std::string> kNames = {"brick", "moss", "brick", "", "a,b", " lamp", "a,b,c", "Moss"};

// Prints what was broken, with the finding's line, code and message, then aborts, so the fuzzer
// keeps the input as a crash.
void Fail(const char* what, const MapFinding& f) {
  std::fprintf(stderr, "%s: line %d [%s] %s\n", what, f.line, f.code.c_str(), f.message.c_str());
  std::abort();
}

// Reports the first of the six compared fields where the checker and the reader disagree, with
// both values, then aborts.
void Differ(const CheckedRecord& r, size_t field, long long checked, long long loaded) {
  std::fprintf(stderr, "line %d, section %d, field %zu: the checker has %lld, the reader loaded %lld\n", r.line,
               r.section, field, checked, loaded);
  std::abort();
}

// The name the reader's entity keeps: its kept name or its texture's.
template <class Entity>
std::string_view LoadedName(const MapContent& map, const Catalogue& catalogue, const Entity& e) {
  // A nonzero KeptName is a 1-based index into unresolvedNames, so kept 1 reads entry 0. Zero
  // means none, and the name then comes from the catalogue by the entity's texture index.
  if (const uint32_t kept = e.texture.KeptName(); kept != 0) return map.unresolvedNames[kept - 1];
  return catalogue.NameAt(e.textureIndex);
}

// Compares the checker's records with the reader's lists, in order.
class RecordComparer {
 public:
  // Holds pointers in ForEach order, one list per kind, so the map must outlive the comparer and
  // stay unchanged while it is used.
  RecordComparer(const MapContent& map, const Catalogue& catalogue) : map_(map), catalogue_(catalogue) {
    map.tiles.ForEach([&](const TTile& t) { tiles_.push_back(&t); });
    map.sectors.ForEach([&](const TSector& s) { sectors_.push_back(&s); });
    map.things.ForEach([&](const TThing& t) { things_.push_back(&t); });
  }

  // Each kind has its own cursor, so tile, sector and thing records may interleave in the file and
  // still pair with the nth loaded entity of their kind. Any section that is neither tiles nor
  // sectors is taken as things. A 0 in a list means the checker's record must hold 0 at that
  // position.
  void Compare(const CheckedRecord& r) {
    if (r.section == kTileSection) {
      const TTile& t = *Next(tiles_, tile_, r);
      Same(r, {t.x, t.y, t.orientation, 0, t.flag, t.id}, LoadedName(map_, catalogue_, t));
    } else if (r.section == kSectorSection) {
      const TSector& s = *Next(sectors_, sector_, r);
      Same(r, {s.x, s.y, s.x1, s.y1, s.sectorClass, 0}, LoadedName(map_, catalogue_, s));
    } else {
      const TThing& t = *Next(things_, thing_, r);
      Same(r, {t.x, t.y, t.flag, 0, t.angle, 0}, LoadedName(map_, catalogue_, t));
    }
  }

 private:
  template <class T>
  static const T* Next(const std::vector<const T*>& list, size_t& at, const CheckedRecord& r) {
    // A record past the end of its list means the checker accepted more records of that kind than
    // the reader kept; aborting here also avoids reading past the list.
    if (at >= list.size()) {
      std::fprintf(stderr, "line %d: the checker has a record the reader did not load\n", r.line);
      std::abort();
    }
    return list[at++];
  }

  // Values are compared by position, at most six, and the i < 6 guard keeps the index inside
  // r.values; the name is then compared byte for byte.
  static void Same(const CheckedRecord& r, std::initializer_list<int64_t> loaded, std::string_view name) {
    size_t i = 0;
    for (const int64_t value : loaded) {
      if (i < 6 && r.values[i] != value) Differ(r, i, r.values[i], value);
      ++i;
    }
    // The names are printed with %.*s because a string_view need not end in a NUL.
    if (r.name != name) {
      std::fprintf(stderr, "line %d: the checker has the name \"%.*s\", the reader \"%.*s\"\n", r.line,
                   static_cast<int>(r.name.size()), r.name.data(), static_cast<int>(name.size()), name.data());
      std::abort();
    }
  }

  const MapContent& map_;
  const Catalogue& catalogue_;
  std::vector<const TTile*> tiles_;
  std::vector<const TSector*> sectors_;
  std::vector<const TThing*> things_;
  size_t tile_ = 0, sector_ = 0, thing_ = 0;
};

}  // namespace

// The names and the map are static, built once and reused for every input; the reader loads this
// input with the same catalogue that the first checker pass is given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TextureNames names(kNames);
  static MapContent map;
  ReadMapBytes(map, names.catalogue(), data, size);

  // Lines the reader can number: every LF or NUL ends one, plus the last.
  size_t lineCount = 1;
  // Bytes "a\nb" give 2 lines, and "a\n" also gives 2, the empty line after the last LF counting.
  for (size_t i = 0; i < size; ++i) lineCount += data[i] == '\n' || data[i] == '\0';

  // Two passes: the checker with the texture names, then with none. Both compare against the same
  // map read with the names, so the checker's record values and names must not depend on whether
  // it had names.
  for (const TextureNames* textures : {&names, static_cast<const TextureNames*>(nullptr)}) {
    int previousLine = 0;
    size_t findings = 0;
    // A fresh comparer for each pass, so its cursors restart at the first entity.
    RecordComparer records(map, names.catalogue());
    const MapRecordCounts counts = CheckMapBytes(
        "m.qm", data, size, textures,
        [&](const MapFinding& f) {
          ++findings;
          // previousLine starts at 0, so the first finding may name any line; findings on the same
          // line are allowed.
          if (f.line < previousLine) Fail("findings out of line order", f);
          if (f.line < 1 || static_cast<size_t>(f.line) > lineCount + 1) Fail("line outside the file", f);
          if (f.code.empty() || f.message.empty()) Fail("empty finding", f);
          // Neither the plain line nor the JSON may hold a byte below 0x20, so input bytes never
          // reach the output as raw control bytes.
          for (char c : FindingLine(f))
            if (static_cast<unsigned char>(c) < 0x20) Fail("control byte in the output line", f);
          for (char c : FindingJson(f))
            if (static_cast<unsigned char>(c) < 0x20) Fail("control byte in the JSON", f);
          previousLine = f.line;
        },
        [&](const CheckedRecord& r) { records.Compare(r); });
    // One finding over the cap is allowed: with a cap of 100, 101 findings pass and 102 abort.
    if (findings > static_cast<size_t>(kMaxFindingsPerFile) + 1) {
      std::fprintf(stderr, "%zu findings, over the cap\n", findings);
      std::abort();
    }
    // The counts must match the reader's lists in the pass without names too.
    if (counts.tiles != map.tiles.Count() || counts.sectors != map.sectors.Count() ||
        counts.things != map.things.Count()) {
      std::fprintf(stderr, "checker counted %zu/%zu/%zu entities, the reader made %zu/%zu/%zu\n", counts.tiles,
                   counts.sectors, counts.things, map.tiles.Count(), map.sectors.Count(), map.things.Count());
      std::abort();
    }
  }
  return 0;
}
