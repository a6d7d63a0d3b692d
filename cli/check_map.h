// Reads a map file through the reader's own grammar (map/map_grammar.h: the
// same lines, section walk, fields and number rule) and reports what would load differently from
// what the file says, or silently go wrong in the editor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/finding_text.h"
#include "map/record_schema.h"

namespace kelmar {

class TextureNames;

using FindingSink = std::function<void(const MapFinding&)>;

// Findings reported per file at most; one more says the rest is left out.
constexpr int kMaxFindingsPerFile = 1000;

// The entities the editor creates from the file, counted by the same walk.
struct MapRecordCounts {
  size_t tiles = 0;
  size_t sectors = 0;
  size_t things = 0;
};

// What the checker takes one record to load as: the value the reader stores
// from each field (record schema order; names give 0) and the texture name.
struct CheckedRecord {
  int section = 0;
  int line = 0;
  int32_t values[kMostFields] = {};  // by field position, as the record schema orders them
  std::string_view name;
};
using RecordSink = std::function<void(const CheckedRecord&)>;

// Reports the findings of one map file in line order. Once the file's
// layout is broken (a count that does not match its records, a missing
// section, an early end), that is reported and the rest of the file is not:
// everything after it loads shifted. `textures` nullptr skips texture checks.
// `records`, when given, receives every record that makes an entity, in
// file order, reported or not.
MapRecordCounts CheckMapBytes(const std::string& file, const uint8_t* data, size_t size,
                              const TextureNames* textures, const FindingSink& report,
                              const RecordSink& records = {});

// The texture folder's image files that are no textures because a map file
// cannot store their names (a comma, a CR or an LF), one finding per file.
void CheckTextureNames(const TextureNames& textures, const FindingSink& report);

}  // namespace kelmar
