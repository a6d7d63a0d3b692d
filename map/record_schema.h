// The record schema: one table per entity type, the single statement of which
// fields a record has, in which order, under which label, and how each is
// written and read. It drives the map file writer and reader (map_file.cpp),
// the JSON form (cli/map_json.cpp), kelmar-check's field labels, the map
// lists' slot hash (map_list.h) and any tool that compares entities field by
// field.
//
// A row: the field's label (the name kelmar-check and the JSON form use), its
// kind, and for a number its member, read and written through `get` and `set`
// (a byte keeps the low 8 bits of what it is given). Rows are in file order.
// The texture name is a row without a member: an entity names its texture
// through its texture's kept name and textureIndex, and WrittenName() says
// which text that is. The JSON form holds every row but the written-only ones, in the same
// order.
//
// Adding a field to a record: one row here (and the member in entities.h),
// then its tests; file, JSON, checker labels and hash follow from the row.
// Fields an entity keeps that a file does not hold (drawing state) are listed
// apart, in kUnsavedFields, so that the slot hash still sees them.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "map/entities.h"
#include "map/map_grammar.h"

namespace kelmar {

enum class FieldKind : uint8_t {
  kInt,          // a 32-bit Int
  kByte,         // the low 8 bits of a number
  kName,         // the texture name, taken as it stands
  kWrittenOnly,  // written to the file, never read back (loads as 0); not in JSON
};

template <class Entity>
struct FieldRow {
  const char* label;
  FieldKind kind;
  int32_t (*get)(const Entity&);  // nullptr for the name
  void (*set)(Entity&, int32_t);  // nullptr for the name

  constexpr bool IsNumber() const { return kind != FieldKind::kName; }
  // Read from a file and held by the JSON form.
  constexpr bool IsRead() const { return kind != FieldKind::kWrittenOnly; }
};

namespace schema_detail {
template <class Entity, class Value>
Entity EntityOf(Value Entity::*);
template <class Entity, class Value>
Value ValueOf(Value Entity::*);
}  // namespace schema_detail

// A number row for `Member`; the member's own type decides the stored width.
template <auto Member>
constexpr auto Row(const char* label, FieldKind kind) {
  using Entity = decltype(schema_detail::EntityOf(Member));
  using Value = decltype(schema_detail::ValueOf(Member));
  return FieldRow<Entity>{label, kind,
                          [](const Entity& e) -> int32_t { return static_cast<int32_t>(e.*Member); },
                          [](Entity& e, int32_t v) { e.*Member = static_cast<Value>(v); }};
}
template <class Entity>
constexpr FieldRow<Entity> NameRow() {
  return {"texture", FieldKind::kName, nullptr, nullptr};
}

template <class Entity>
struct RecordSchema;

template <>
struct RecordSchema<TTile> {
  static constexpr MapSection kSection = kTileSection;
  static constexpr const char* kHeader = "TILES";
  static constexpr const char* kPlural = "tiles";  // also the JSON form's key
  static constexpr size_t kMinFields = 6;           // fewer fields than this lose something
  static constexpr auto kFields = std::to_array<FieldRow<TTile>>({
      Row<&TTile::x>("x", FieldKind::kInt),
      Row<&TTile::y>("y", FieldKind::kInt),
      Row<&TTile::orientation>("orientation", FieldKind::kWrittenOnly),
      NameRow<TTile>(),
      Row<&TTile::flag>("flag", FieldKind::kByte),
      Row<&TTile::id>("id", FieldKind::kByte),
  });
  static constexpr std::array<FieldRow<TTile>, 0> kUnsavedFields = {};
};

template <>
struct RecordSchema<TSector> {
  static constexpr MapSection kSection = kSectorSection;
  static constexpr const char* kHeader = "SECTORS";
  static constexpr const char* kPlural = "sectors";
  static constexpr size_t kMinFields = 6;
  static constexpr auto kFields = std::to_array<FieldRow<TSector>>({
      Row<&TSector::x>("x", FieldKind::kInt),
      Row<&TSector::y>("y", FieldKind::kInt),
      Row<&TSector::x1>("x1", FieldKind::kInt),
      Row<&TSector::y1>("y1", FieldKind::kInt),
      Row<&TSector::sectorClass>("class", FieldKind::kInt),
      NameRow<TSector>(),
  });
  static constexpr std::array<FieldRow<TSector>, 1> kUnsavedFields = {{
      Row<&TSector::lightLevel>("lightLevel", FieldKind::kByte),
  }};
};

template <>
struct RecordSchema<TThing> {
  static constexpr MapSection kSection = kThingSection;
  static constexpr const char* kHeader = "THINGS";
  static constexpr const char* kPlural = "things";
  // The angle may be left out: a thing of four fields faces right.
  static constexpr size_t kMinFields = 4;
  static constexpr auto kFields = std::to_array<FieldRow<TThing>>({
      Row<&TThing::x>("x", FieldKind::kInt),
      Row<&TThing::y>("y", FieldKind::kInt),
      Row<&TThing::flag>("flag", FieldKind::kByte),
      NameRow<TThing>(),
      Row<&TThing::angle>("angle", FieldKind::kByte),
  });
  static constexpr std::array<FieldRow<TThing>, 0> kUnsavedFields = {};
};

// The position of the row labelled `label`; a label no row has does not compile.
template <class Entity>
consteval size_t FieldAt(std::string_view label) {
  const auto& fields = RecordSchema<Entity>::kFields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (std::string_view(fields[i].label) == label) return i;
  throw "no such field";
}

// Calls fn(std::integral_constant<size_t, i>) for every row of `kRows` in
// order, so the caller can take the row as a constant and each field compiles
// to direct code (the map reader and writer handle millions of records).
template <const auto& kRows, class Fn>
[[gnu::always_inline]] inline void ForEachRow(Fn&& fn) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (fn(std::integral_constant<size_t, I>{}), ...);
  }(std::make_index_sequence<std::size(kRows)>{});
}
// The same over an entity's record fields: row i is RecordSchema<Entity>::kFields[i].
template <class Entity, class Fn>
[[gnu::always_inline]] inline void ForEachField(Fn&& fn) {
  ForEachRow<RecordSchema<Entity>::kFields>(fn);
}

// The positions of an entity's number rows (every row but the name), in order.
template <class Entity>
inline constexpr auto kNumberFields = [] {
  constexpr auto& fields = RecordSchema<Entity>::kFields;
  constexpr size_t count = [&] {
    size_t n = 0;
    for (const auto& row : fields) n += row.IsNumber() ? 1 : 0;
    return n;
  }();
  std::array<size_t, count> positions{};
  size_t n = 0;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].IsNumber()) positions[n++] = i;
  return positions;
}();

// -------------------------------------------------- one view of every section

// The most fields a record of any section has.
constexpr size_t kMostFields = std::max(
    {RecordSchema<TTile>::kFields.size(), RecordSchema<TSector>::kFields.size(), RecordSchema<TThing>::kFields.size()});

// A section's rows without their members, for code that walks the sections
// by number (kelmar-check).
struct FieldLabel {
  const char* label = nullptr;
  FieldKind kind = FieldKind::kInt;
};

struct SectionSchema {
  const char* header;  // the header line the editor writes
  const char* plural;  // "tiles": the JSON form's key and the checker's word
  size_t fields;       // fields the editor writes
  size_t minFields;    // fewer fields than this lose something; missing fields read as empty text
  size_t nameField;    // 0-based position of the texture name
  std::array<FieldLabel, kMostFields> field;
};

template <class Entity>
constexpr SectionSchema SectionOf() {
  using S = RecordSchema<Entity>;
  static_assert(S::kFields.size() <= kMostFields);
  SectionSchema section{S::kHeader, S::kPlural, S::kFields.size(), S::kMinFields, 0, {}};
  for (size_t i = 0; i < S::kFields.size(); ++i) {
    section.field[i] = {S::kFields[i].label, S::kFields[i].kind};
    if (S::kFields[i].kind == FieldKind::kName) section.nameField = i;
  }
  return section;
}

// The file's sections in file order.
inline constexpr SectionSchema kSectionSchemas[kMapSections] = {SectionOf<TTile>(), SectionOf<TSector>(),
                                                                 SectionOf<TThing>()};

// What the editor stores from a field of this kind (names give 0).
inline int32_t LoadedValue(FieldKind kind, std::string_view text) {
  switch (kind) {
    case FieldKind::kInt: return ParseNumber(text);
    case FieldKind::kByte: return ByteOf(ParseNumber(text));
    default: return 0;
  }
}

// ------------------------------------------------ fields compared and shown

// The texture name a save writes for `e`: its kept name when it has one, else
// the catalogue's name at its index (empty when the catalogue has none there).
template <class Entity, class Names>
std::string_view WrittenName(const Entity& e, const Names& catalogue, const std::vector<std::string>& keptNames) {
  const uint32_t kept = e.texture.KeptName();
  if (kept != 0 && kept <= keptNames.size()) return keptNames[kept - 1];
  return catalogue.NameAt(e.textureIndex);
}

// One field of `e` as text: the number in decimal, or `name` for the name row.
template <class Entity>
std::string FieldText(const FieldRow<Entity>& row, const Entity& e, std::string_view name) {
  return row.IsNumber() ? std::to_string(row.get(e)) : std::string(name);
}

// Whether two entities agree in one field; names are compared as the text a
// save writes, which the caller gives.
template <class Entity>
bool SameField(const FieldRow<Entity>& row, const Entity& a, const Entity& b, std::string_view nameA,
               std::string_view nameB) {
  return row.IsNumber() ? row.get(a) == row.get(b) : nameA == nameB;
}

}  // namespace kelmar
