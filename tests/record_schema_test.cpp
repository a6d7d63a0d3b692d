// Every row of the record schema, carried through each consumer of the
// schema: a value set in one field alone must come back in that field (and
// only there) from the map file, the JSON form and kelmar-check, and must
// change the list's fingerprint. A new row is covered here without a new case.
#include "map/record_schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/check_map.h"
#include "cli/map_json.h"
#include "map/map_content.h"
#include "map/map_file.h"

using namespace kelmar;

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

template <class Entity>
auto& ListOf(MapContent& map) {
  if constexpr (std::is_same_v<Entity, TTile>) return map.tiles;
  else if constexpr (std::is_same_v<Entity, TSector>) return map.sectors;
  else return map.things;
}

template <class Entity>
std::vector<Entity> Entities(const MapContent& map) {
  std::vector<Entity> out;
  ListOf<Entity>(const_cast<MapContent&>(map)).ForEach([&](const Entity& e) { out.push_back(e); });
  return out;
}

// A value the field holds only when set on purpose: far from the defaults
// and, for numbers, not a value any other field is given.
int32_t Marked(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInt: return -123456789;
    case FieldKind::kByte: return 201;
    default: return 9;
  }
}

// The map holding one default entity and one with `row` marked, as a save
// writes it; the names are "plain" and "marked".
template <class Entity>
std::string MapWithMarkedField(const FieldRow<Entity>& row, Entity& marked, Catalogue& names) {
  names.textureNames = {"plain", "marked"};
  names.BuildLookup();
  MapContent map;
  marked = Entity{};
  if (row.IsNumber())
    row.set(marked, Marked(row.kind));
  else
    marked.textureIndex = 1;
  ListOf<Entity>(map).Append(Entity{});
  ListOf<Entity>(map).Append(marked);
  return SerializeMap(map, names);
}

// What a field of a loaded entity holds: its number, or its name as a save writes it.
template <class Entity>
std::string Held(const FieldRow<Entity>& row, const Entity& e, const Catalogue& names,
                 const std::vector<std::string>& kept) {
  return FieldText(row, e, WrittenName(e, names, kept));
}

template <class Entity>
void EveryRowRoundTrips() {
  using Schema = RecordSchema<Entity>;
  for (size_t i = 0; i < Schema::kFields.size(); ++i) {
    const FieldRow<Entity>& row = Schema::kFields[i];
    SCOPED_TRACE(std::string(Schema::kPlural) + "." + row.label);
    Entity marked;
    Catalogue names;
    const std::string file = MapWithMarkedField(row, marked, names);
    // What a load gives back: a written-only field comes back as a new entity has it.
    Entity expected = marked;
    if (!row.IsRead()) row.set(expected, row.get(Entity{}));

    // The file: the marked text sits at the row's position of the second record.
    const size_t header = file.find(std::string(Schema::kHeader) + "\r\n");
    ASSERT_NE(header, std::string::npos);
    size_t line = header;
    for (int skip = 0; skip < 3; ++skip) line = file.find("\r\n", line) + 2;
    std::string_view fields[kMostFields + 1];
    const std::string_view record(file.data() + line, file.find("\r\n", line) - line);
    ASSERT_EQ(CutFields(record, fields, kMostFields + 1), Schema::kFields.size()) << record;
    EXPECT_EQ(fields[i], Held(row, marked, names, {}));

    // The reader.
    MapContent loaded;
    std::vector<std::string> written;
    ReadMapBytes(loaded, Catalogue(), Bytes(file), file.size(), &written);
    const std::vector<Entity> read = Entities<Entity>(loaded);
    ASSERT_EQ(read.size(), 2u);
    for (const FieldRow<Entity>& other : Schema::kFields) {
      EXPECT_EQ(Held(other, read[1], Catalogue(), loaded.unresolvedNames), Held(other, expected, names, {}))
          << "field " << other.label;
      EXPECT_EQ(Held(other, read[0], Catalogue(), loaded.unresolvedNames), Held(other, Entity{}, names, {}))
          << "field " << other.label;
    }

    // The JSON form, there and back; a written-only field is not in it.
    const std::string json = MapToJson(loaded, written, nullptr);
    const std::string key = "\"" + std::string(row.label) + "\": ";
    if (row.IsRead()) {
      EXPECT_NE(json.find(key + (row.IsNumber() ? std::to_string(Marked(row.kind)) : std::string("\"marked\""))),
                std::string::npos)
          << json;
    } else {
      EXPECT_EQ(json.find(key), std::string::npos) << json;
    }
    MapContent fromJson;
    Catalogue jsonNames;
    const auto problem = ReadMapJson(json, fromJson, jsonNames);
    ASSERT_FALSE(problem) << *problem;
    const std::vector<Entity> back = Entities<Entity>(fromJson);
    ASSERT_EQ(back.size(), 2u);
    for (const FieldRow<Entity>& other : Schema::kFields)
      EXPECT_EQ(Held(other, back[1], jsonNames, fromJson.unresolvedNames), Held(other, expected, names, {}))
          << "field " << other.label;
    EXPECT_EQ(SerializeMap(fromJson, jsonNames), SerializeMap(loaded, Catalogue()));

    // kelmar-check reads the same value from the same position.
    std::vector<CheckedRecord> checked;
    CheckMapBytes(
        "m.qm", Bytes(file), file.size(), nullptr, [](const MapFinding&) {},
        [&](const CheckedRecord& r) { checked.push_back(r); });
    ASSERT_EQ(checked.size(), 2u);
    const CheckedRecord& r = checked[1];
    EXPECT_EQ(r.section, Schema::kSection);
    if (row.IsNumber())
      EXPECT_EQ(r.values[i], row.get(expected));
    else
      EXPECT_EQ(r.name, "marked");
  }
}

TEST(RecordSchemaTest, EveryFieldRoundTripsThroughFileJsonAndChecker) {
  EveryRowRoundTrips<TTile>();
  EveryRowRoundTrips<TSector>();
  EveryRowRoundTrips<TThing>();
}

// The fingerprint must move when any field an entity is saved or drawn by
// changes, the fields a file does not hold included.
template <class Entity>
void EveryNumberReachesTheFingerprint() {
  using Schema = RecordSchema<Entity>;
  std::vector<FieldRow<Entity>> rows;
  for (const auto& row : Schema::kFields)
    if (row.IsNumber()) rows.push_back(row);
  for (const auto& row : Schema::kUnsavedFields) rows.push_back(row);
  MapList<Entity> plain;
  plain.Append(Entity{});
  for (const FieldRow<Entity>& row : rows) {
    SCOPED_TRACE(std::string(Schema::kPlural) + "." + row.label);
    Entity e;
    row.set(e, row.get(e) + 1);
    MapList<Entity> changed;
    changed.Append(e);
    EXPECT_NE(changed.Fingerprint(), plain.Fingerprint());
  }
  Entity named;
  named.textureIndex = 1;
  MapList<Entity> renamed;
  renamed.Append(named);
  EXPECT_NE(renamed.Fingerprint(), plain.Fingerprint());
}

TEST(RecordSchemaTest, EveryFieldReachesTheFingerprint) {
  EveryNumberReachesTheFingerprint<TTile>();
  EveryNumberReachesTheFingerprint<TSector>();
  EveryNumberReachesTheFingerprint<TThing>();
}

// Labels are what kelmar-check and the JSON form name a field by: each
// appears once per record.
TEST(RecordSchemaTest, LabelsAreUniquePerRecord) {
  for (const SectionSchema& section : kSectionSchemas)
    for (size_t i = 0; i < section.fields; ++i)
      for (size_t j = i + 1; j < section.fields; ++j)
        EXPECT_STRNE(section.field[i].label, section.field[j].label) << section.header;
}

}  // namespace
