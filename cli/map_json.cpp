#include "cli/map_json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.h"
#include "cli/texture_names.h"
#include "map/map_content.h"
#include "map/record_schema.h"

namespace kelmar {

using nlohmann::json;

// ---------------------------------------------------------------- writing --

namespace {

// JSON strings must be UTF-8, map names are bytes. A name that is not UTF-8
// is written with U+FFFD for the bad bytes and, beside it, the exact bytes in
// hex; reading gives the hex precedence, so no name is lost.
class NameWriter {
 public:
  const std::string& Fields(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    std::string fields = "\"texture\": ";
    try {
      fields += json(name).dump();
    } catch (const json::type_error&) {
      fields += json(name).dump(-1, ' ', false, json::error_handler_t::replace);
      fields += ", \"textureBytes\": \"";
      static constexpr char kHex[] = "0123456789abcdef";
      for (unsigned char c : name) {
        fields += kHex[c >> 4];
        fields += kHex[c & 15];
      }
      fields += '"';
    }
    return cache_.emplace(name, std::move(fields)).first->second;
  }

 private:
  std::unordered_map<std::string, std::string> cache_;
};

class JsonWriter {
 public:
  JsonWriter(const std::vector<std::string>& names, const TextureNames* catalogue)
      : names_(names), catalogue_(catalogue) {}

  void Open(const char* section, size_t count) {
    if (open_) EndSection(",");
    out_ += open_ ? "\n  \"" : "{\n  \"";
    open_ = true;
    out_ += section;
    out_ += "\": [";
    remaining_ = count;
    empty_section_ = count == 0;
  }
  void Close() { EndSection("\n}\n"); }

  void BeginRecord() { out_ += "\n    {"; }
  void Number(const char* key, long long value) {
    out_ += '"';
    out_ += key;
    out_ += "\": ";
    out_ += std::to_string(value);
    out_ += ", ";
  }
  // The next name in list order, and its index in the catalogue.
  void Texture() {
    const std::string& name = next_ < names_.size() ? names_[next_] : empty_;
    ++next_;
    out_ += names_writer_.Fields(name);
    if (catalogue_) {
      const int index = catalogue_->Find(name);
      out_ += ", \"textureIndex\": ";
      out_ += index < 0 ? "null" : std::to_string(index);
    }
    out_ += ", ";
  }
  void EndRecord() {
    out_.resize(out_.size() - 2);  // the last ", "
    out_ += '}';
    if (--remaining_ > 0) out_ += ',';
  }
  std::string Take() { return std::move(out_); }

 private:
  const std::vector<std::string>& names_;
  const TextureNames* catalogue_;
  const std::string empty_;
  NameWriter names_writer_;
  std::string out_;
  size_t next_ = 0;
  size_t remaining_ = 0;
  bool open_ = false;
  bool empty_section_ = true;

  void EndSection(const char* after) {
    out_ += empty_section_ ? "]" : "\n  ]";
    out_ += after;
  }
};

}  // namespace

namespace {

// One section: every field the file reads back, in the schema's order.
template <class Entity, class List>
void WriteSection(JsonWriter& w, const List& list) {
  w.Open(RecordSchema<Entity>::kPlural, list.Count());
  list.ForEach([&](const Entity& e) {
    w.BeginRecord();
    ForEachField<Entity>([&](auto i) {
      constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
      if constexpr (row.kind == FieldKind::kName)
        w.Texture();
      else if constexpr (row.IsRead())
        w.Number(row.label, row.get(e));
    });
    w.EndRecord();
  });
}

}  // namespace

std::string MapToJson(const MapContent& map, const std::vector<std::string>& names, const TextureNames* catalogue) {
  JsonWriter w(names, catalogue);
  WriteSection<TTile>(w, map.tiles);
  WriteSection<TSector>(w, map.sectors);
  WriteSection<TThing>(w, map.things);
  w.Close();
  return w.Take();
}

// ---------------------------------------------------------------- reading --

namespace {

// Thrown from inside the parse to stop at the first bad value.
struct InvalidMap {
  std::string message;
};

enum class Kind { kInt, kByte, kName, kNameBytes, kIndex };

struct Field {
  const char* key;
  Kind kind;
  bool required;
};

struct Section {
  const char* name;
  std::vector<Field> fields;
};

// The JSON fields of one section: the schema's rows that a file reads back,
// then the two the JSON form adds beside the name.
template <class Entity>
Section SectionFromSchema() {
  Section section{RecordSchema<Entity>::kPlural, {}};
  for (const FieldRow<Entity>& row : RecordSchema<Entity>::kFields) {
    if (!row.IsRead()) continue;
    const Kind kind = row.kind == FieldKind::kName ? Kind::kName : row.kind == FieldKind::kByte ? Kind::kByte : Kind::kInt;
    section.fields.push_back({row.label, kind, true});
  }
  section.fields.push_back({"textureBytes", Kind::kNameBytes, false});
  section.fields.push_back({"textureIndex", Kind::kIndex, false});
  return section;
}

// In file order, so a section's position is its MapSection.
const std::array<Section, kMapSections>& Sections() {
  static const std::array<Section, kMapSections> sections = {
      SectionFromSchema<TTile>(), SectionFromSchema<TSector>(), SectionFromSchema<TThing>()};
  return sections;
}

// A value as it appears in a message, cut short when long.
std::string Shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  constexpr size_t kLongest = 40;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  return text;
}

// A key as it appears in a message, cut short when long.
std::string ShownKey(const std::string& key) {
  constexpr size_t kLongest = 40;
  return key.size() > kLongest ? key.substr(0, kLongest) + "..." : key;
}

const char* TypeName(const json& value) {
  switch (value.type()) {
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "true or false";
    case json::value_t::null: return "null";
    default: return "a number";
  }
}

const char* Expected(Kind kind) {
  switch (kind) {
    case Kind::kInt: return "a whole number";
    case Kind::kByte: return "a whole number from 0 to 255";
    case Kind::kName:
    case Kind::kNameBytes: return "a string";
    case Kind::kIndex: return "a texture index or null";
  }
  return "";
}

// A JSON number that is a whole number, as an integer (16.0 counts: JSON
// writers in several languages print whole floats that way).
std::optional<int64_t> WholeNumber(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const uint64_t u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
    // Far outside every range here: any value that stays outside will do.
    if (std::fabs(d) > 1e18) return d > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// The bytes of a textureBytes value: pairs of hex digits.
std::optional<std::string> HexBytes(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// What the map file cannot hold in a name: its field and line separators.
const char* NameProblem(const std::string& name) {
  for (char c : name) {
    if (c == ',') return "contains a comma, which separates the fields of a map file";
    if (c == '\n' || c == '\r' || c == '\0') return "contains a line break or NUL byte, which a map file cannot hold";
  }
  return nullptr;
}

class MapJsonReader {
 public:
  MapJsonReader(MapContent& map, Catalogue& names) : map_(map), names_(names) {}

  bool OnEvent(int depth, json::parse_event_t event, json& parsed) {
    using E = json::parse_event_t;
    switch (depth) {
      case 0:
        if (event == E::array_start || event == E::value)
          Fail("top level: expected an object with tiles, sectors and things, got " +
               std::string(event == E::value ? TypeName(parsed) : "an array"));
        return true;
      case 1:
        if (event == E::key) {
          section_ = FindSection(parsed.get<std::string>());
          if (!section_) Fail(ShownKey(parsed.get<std::string>()) + ": unknown field (expected tiles, sectors or things)");
          const size_t which = static_cast<size_t>(section_ - Sections().data());
          if (seenSections_[which]) Fail(std::string(section_->name) + ": appears twice");
          seenSections_[which] = true;
          index_ = -1;
        } else if (event == E::object_start || event == E::value) {
          Fail(std::string(section_->name) + ": expected an array, got " +
               (event == E::value ? TypeName(parsed) : "an object"));
        }
        return true;
      case 2:
        if (event == E::object_start) {
          ++index_;
          seenFields_ = 0;
        } else if (event == E::array_start || event == E::value) {
          ++index_;
          Fail(RecordPath() + ": expected an object, got " +
               (event == E::value ? TypeName(parsed) : "an array"));
        } else if (event == E::object_end) {
          Take(parsed);
          return false;  // the record is in the lists; drop it from the document
        }
        return true;
      case 3:
        if (event == E::key) {
          const std::string& key = parsed.get_ref<const std::string&>();
          field_ = FindField(key);
          if (!field_) Fail(RecordPath() + "." + ShownKey(key) + ": unknown field" + KnownFields());
          const uint32_t bit = 1u << (field_ - section_->fields.data());
          if (seenFields_ & bit) Fail(RecordPath() + "." + key + ": appears twice");
          seenFields_ |= bit;
        } else if (event == E::object_start || event == E::array_start) {
          Fail(FieldPath(field_->key) + ": expected " + Expected(field_->kind) + ", got " +
               (event == E::object_start ? "an object" : "an array"));
        }
        return true;
      default:
        return true;  // only reached inside a value already refused at depth 3
    }
  }

 private:
  const Section* FindSection(const std::string& name) const {
    for (const Section& s : Sections())
      if (name == s.name) return &s;
    return nullptr;
  }
  const Field* FindField(const std::string& key) const {
    for (const Field& f : section_->fields)
      if (key == f.key) return &f;
    return nullptr;
  }
  std::string KnownFields() const {
    std::string list = " (expected ";
    for (const Field& f : section_->fields) {
      if (&f != section_->fields.data()) list += ", ";
      list += f.key;
    }
    return list + ")";
  }
  std::string RecordPath() const { return std::string(section_->name) + "[" + std::to_string(index_) + "]"; }
  std::string FieldPath(const char* key) const { return RecordPath() + "." + key; }
  [[noreturn]] static void Fail(std::string message) { throw InvalidMap{std::move(message)}; }

  // Checks one record's fields and appends the entity.
  void Take(const json& record) {
    for (const Field& f : section_->fields)
      if (f.required && !record.contains(f.key)) Fail(RecordPath() + ": missing " + f.key);
    auto integer = [&](const char* key, int64_t low, int64_t high, const char* rangeText) {
      const json& value = record.at(key);
      if (!value.is_number())
        Fail(FieldPath(key) + ": expected " + (high == 255 ? "a whole number from 0 to 255" : "a whole number") +
             ", got " + TypeName(value));
      const auto n = WholeNumber(value);
      if (!n) Fail(FieldPath(key) + ": " + Shown(value) + " is not a whole number");
      if (*n < low || *n > high) Fail(FieldPath(key) + ": " + Shown(value) + rangeText);
      return *n;
    };
    const std::string name = Name(record);
    if (record.contains("textureIndex")) {
      const json& value = record.at("textureIndex");
      if (!value.is_null()) integer("textureIndex", 0, INT32_MAX, " is not a texture index");
    }
    const int textureIndex = IndexOf(name);

    switch (static_cast<MapSection>(section_ - Sections().data())) {
      case kTileSection: map_.tiles.Append(Entity<TTile>(integer, textureIndex)); break;
      case kSectorSection: map_.sectors.Append(Entity<TSector>(integer, textureIndex)); break;
      case kThingSection: map_.things.Append(Entity<TThing>(integer, textureIndex)); break;
    }
  }

  // The record's numbers through `integer`, checked in the schema's order.
  template <class T, class Integer>
  T Entity(Integer& integer, int textureIndex) const {
    T entity;
    ForEachField<T>([&](auto i) {
      constexpr const FieldRow<T>& row = RecordSchema<T>::kFields[i];
      if constexpr (row.kind == FieldKind::kInt)
        row.set(entity, static_cast<int32_t>(
                            integer(row.label, INT32_MIN, INT32_MAX, " is outside -2147483648..2147483647")));
      else if constexpr (row.kind == FieldKind::kByte)
        row.set(entity, static_cast<int32_t>(integer(row.label, 0, 255, " is not a byte")));
    });
    entity.textureIndex = textureIndex;
    return entity;
  }

  // The name to write: textureBytes when present, else texture.
  std::string Name(const json& record) const {
    const json& text = record.at("texture");
    if (!text.is_string()) Fail(FieldPath("texture") + ": expected a string, got " + TypeName(text));
    std::string name = text.get<std::string>();
    const char* key = "texture";
    if (record.contains("textureBytes")) {
      key = "textureBytes";
      const json& hex = record.at("textureBytes");
      if (!hex.is_string()) Fail(FieldPath(key) + ": expected a string, got " + TypeName(hex));
      const auto bytes = HexBytes(hex.get<std::string>());
      if (!bytes) Fail(FieldPath(key) + ": " + Shown(hex) + " is not pairs of hex digits");
      name = *bytes;
    }
    if (const char* problem = NameProblem(name)) Fail(FieldPath(key) + ": " + Shown(json(name)) + " " + problem);
    return name;
  }

  // Names become a catalogue in order of first use; SerializeMap writes
  // each entity's name from it.
  int IndexOf(const std::string& name) {
    auto [it, added] = indexByName_.try_emplace(name, static_cast<int>(names_.textureNames.size()));
    if (added) names_.textureNames.push_back(name);
    return it->second;
  }

  MapContent& map_;
  Catalogue& names_;
  const Section* section_ = nullptr;
  const Field* field_ = nullptr;
  long long index_ = -1;
  uint32_t seenFields_ = 0;
  std::array<bool, 3> seenSections_{};
  std::unordered_map<std::string, int> indexByName_;
};

// Drops a prefix such as "[json.exception.parse_error.101] " from a message.
std::string WithoutExceptionTag(const std::string& what) {
  if (what.rfind("[json.exception.", 0) == 0)
    if (const size_t end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
  return what;
}

}  // namespace

std::optional<std::string> ReadMapJson(std::string_view text, MapContent& map, Catalogue& names) {
  map.Clear();
  names.Clear();
  MapJsonReader reader(map, names);
  try {
    // Records are taken into the lists as they end and dropped from the
    // document, so memory follows the map, not the JSON text.
    const json document =
        json::parse(text.begin(), text.end(),
                    [&](int depth, json::parse_event_t event, json& parsed) { return reader.OnEvent(depth, event, parsed); });
    (void)document;
  } catch (const InvalidMap& invalid) {
    return invalid.message;
  } catch (const json::exception& e) {
    return WithoutExceptionTag(e.what());
  }
  names.BuildLookup();
  return std::nullopt;
}

}  // namespace kelmar
