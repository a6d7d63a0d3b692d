// Records read the map file way, for every reader of map files: the editor's
// (ReadMapBytes, which fills the lists) and those that only pass records on
// (the JSON form), so that they cannot read a record differently. The fields
// are the record schema's (record_schema.h), the grammar map_grammar.h's.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "map/map_grammar.h"
#include "map/record_schema.h"

namespace kelmar {

// The entity one record line loads as, its texture name as the line spells
// it in *name. Missing fields of a short record read as empty text: 0, or
// the empty name; a written-only field stays as a new entity has it.
template <class Entity>
[[gnu::always_inline]] inline Entity ReadRecord(std::string_view line, std::string_view* name) {
  Entity entity;
  RecordFields f(line);
  ForEachField<Entity>([&](auto i) {
    constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
    if constexpr (row.kind == FieldKind::kName)
      *name = f.Text();
    else if constexpr (row.kind == FieldKind::kWrittenOnly)
      f.Text();
    else
      row.set(entity, f.Number());  // a byte member keeps the low 8 bits
  });
  return entity;
}

// Storage for a section may be reserved up front from its count. It is only
// a hint, so a wrong count must not reserve a fortune: it is bounded by the
// records the bytes left can hold (a full record line such as "0,0,0,a,0,0"
// and its LF is 12 bytes) and by a fixed cap past which lists just grow.
constexpr size_t kShortestRecordBytes = 12;
constexpr size_t kMostReserved = size_t(1) << 20;

// One section through the walk: its header and count, then every record
// line that makes an entity (an empty one makes none), in order. When the
// count is above 0, `begin(hint)` is called first with the bounded count and
// what it returns is kept until the section's last record; then
// `onRecord(entity, name)` for each record.
template <class Entity, class Begin, class OnRecord>
[[gnu::always_inline]] inline void ReadRecordSection(MapSectionWalk& walk, Begin&& begin, OnRecord&& onRecord) {
  walk.Header();
  walk.Count();
  const int32_t count = walk.count();
  if (count <= 0) return;
  [[maybe_unused]] auto scope =
      begin(std::min({static_cast<size_t>(count), walk.RemainingBytes() / kShortestRecordBytes, kMostReserved}));
  std::string_view text;
  while (walk.RecordText(text)) {
    if (text.empty()) continue;
    std::string_view name;
    Entity entity = ReadRecord<Entity>(text, &name);
    onRecord(entity, name);
  }
}

}  // namespace kelmar
