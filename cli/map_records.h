// A map file read as plain records for comparing and merging maps: every
// entity the editor would load, field by field, with its texture name as
// written and the line it came from. No catalogue, no drawing, no index.
//
// Reading follows the editor's reader exactly (map_grammar.h: the section
// walk, empty record lines making no entity, missing fields as empty text,
// the number rule, the orientation never read), so two files are the same
// records exactly when the editor loads them to the same lists. Writing
// gives the bytes SerializeMap would write for those lists.
#pragma once
#include <array>
#include <cstddef>
#include <deque>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "map/map_grammar.h"
#include "map/record_schema.h"

namespace kelmar {

// Texture names as numbers, shared by the maps compared, so records of
// different files compare by value. Number 0 is the empty name.
class NameTable {
 public:
  NameTable();
  uint32_t Intern(std::string_view name);
  const std::string& Name(uint32_t id) const { return names_[id]; }
  size_t Count() const { return names_.size(); }

 private:
  std::deque<std::string> names_;  // a deque: its strings never move, so the views below stay valid
  std::unordered_map<std::string_view, uint32_t> ids_;
};

// The values a record loads to, in the order of its section's fields
// (kSectionSchemas), leaving out the name and the fields never read.
constexpr int kMaxRecordValues = 5;

struct MapRecord {
  std::array<int32_t, kMaxRecordValues> value{};  // unused ones stay 0
  uint32_t name = 0;                              // NameTable id
  uint32_t line = 0;                              // 1-based line in its file; 0 for a record made in memory

  // Same loaded entity (the line is where it came from, not what it is).
  bool SameAs(const MapRecord& other) const { return value == other.value && name == other.name; }
};

struct MapRecords {
  std::array<std::vector<MapRecord>, kMapSections> section;

  size_t Count() const { return section[0].size() + section[1].size() + section[2].size(); }
  bool SameAs(const MapRecords& other) const;
};

// Where field `field` of `section`'s layout is kept in a record: a position
// in MapRecord::value, kNameSlot for the texture name, or kNoFieldSlot for a
// field the editor never reads.
inline constexpr int kNameSlot = -1;
inline constexpr int kNoFieldSlot = -2;
int FieldSlot(int section, size_t field);

// The record's value of the layout field named `label` ("x", "class" ...),
// or 0 when the section has no such numeric field.
int32_t RecordValue(const MapRecord& record, int section, std::string_view label);

// Every entity the editor would read from `bytes`, names interned in `names`.
MapRecords ReadMapRecords(const uint8_t* data, size_t size, NameTable& names);

// The map file the editor would save for these records.
std::string WriteMapRecords(const MapRecords& map, const NameTable& names);

// A 64-bit hash of what a record loads to (its line left out).
uint64_t RecordHash(const MapRecord& record);

// Where a record stands for conflicts and for "changed" rather than
// "added and removed": a tile or thing is its (x, y); a sector its corners
// and class. Two records at the same place are one entity edited.
bool SamePlace(const MapRecord& a, const MapRecord& b, int section);
uint64_t PlaceHash(const MapRecord& record, int section);

// The world rectangle a sector covers (from its corner, whole 16-pixel
// steps right and down), and a tile's or thing's cell; for overlap tests.
struct RecordArea {
  int64_t left, top, right, bottom;
  bool Overlaps(const RecordArea& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};
RecordArea AreaOf(const MapRecord& record, int section);

// "tile", "sector", "thing" and their plurals.
const char* EntityWord(int section);
const char* SectionWord(int section);

// "32,48 (cell 2,3)" for a tile or thing; "0,0 to 64,64 class 0" for a
// sector: where a person finds the record in the editor.
std::string DescribePlace(const MapRecord& record, int section);
// "\"brick\" flag 0 id 4": the record's other fields, names quoted.
std::string DescribeLook(const MapRecord& record, int section, const NameTable& names);

}  // namespace kelmar
