/*
 * Reads map bytes into per-section records and writes records back as map bytes, following the
 * layouts in kSectionSchemas. A slot table built once says where each field goes: a position in
 * MapRecord::value, the texture name, or nowhere. Names are interned in a shared NameTable through
 * a small per-read cache. The file also supplies the record hash, the place comparison and hash,
 * areas and descriptions used elsewhere. SamePlace and PlaceHash read the same fields, so records
 * at the same place always hash alike.
 */
#include "cli/map_records.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "map/cell_hash.h"
#include "platform/editor_constants.h"
#include "platform/quoted_text.h"

namespace kelmar {

// Interning the empty name first gives it id 0, which a default MapRecord's name of 0 then means.
NameTable::NameTable() { Intern(""); }

// The key stored is a view of the deque's own copy, not of the argument, so it stays valid after
// the caller's text is gone.
uint32_t NameTable::Intern(std::string_view name) {
  if (const auto found = ids_.find(name); found != ids_.end()) return found->second;
  names_.emplace_back(name);
  const uint32_t id = static_cast<uint32_t>(names_.size() - 1);
  ids_.emplace(names_.back(), id);
  return id;
}

// Compares records position by position, so the same entities in another order are not the same.
bool MapRecords::SameAs(const MapRecords& other) const {
  for (int s = 0; s < kMapSections; ++s) {
    if (section[s].size() != other.section[s].size()) return false;
    for (size_t i = 0; i < section[s].size(); ++i)
      if (!section[s][i].SameAs(other.section[s][i])) return false;
  }
  return true;
}

namespace {

// FieldSlot for every section and field, worked out once from the layouts.
struct SlotTable {
  int slot[kMapSections][6];
  SlotTable() {
    for (int s = 0; s < kMapSections; ++s) {
      // next counts only stored fields, so value positions are dense in field order. Example: a
      // layout of name, x, y, written-only, flag gives kNameSlot, 0, 1, kNoFieldSlot, 2.
      int next = 0;
      for (size_t f = 0; f < 6; ++f) {
        int& out = slot[s][f];
        if (f >= kSectionSchemas[s].fields) {
          out = kNoFieldSlot;
          continue;
        }
        switch (kSectionSchemas[s].field[f].kind) {
          case FieldKind::kName: out = kNameSlot; break;
          case FieldKind::kWrittenOnly: out = kNoFieldSlot; break;
          default: out = next++;
        }
      }
    }
  }
};
const SlotTable kSlots;

// Takes the first field with that label that has a stored slot; -1 when there is none.
int ValueSlot(int section, std::string_view label) {
  for (size_t f = 0; f < kSectionSchemas[section].fields; ++f)
    if (label == kSectionSchemas[section].field[f].label && kSlots.slot[section][f] >= 0) return kSlots.slot[section][f];
  return -1;
}

// The positions of the place fields, looked up once.
struct PlaceSlots {
  int x[kMapSections], y[kMapSections];
  int x1, y1, sectorClass;
  PlaceSlots() {
    for (int s = 0; s < kMapSections; ++s) {
      x[s] = ValueSlot(s, "x");
      y[s] = ValueSlot(s, "y");
    }
    x1 = ValueSlot(kSectorSection, "x1");
    y1 = ValueSlot(kSectorSection, "y1");
    sectorClass = ValueSlot(kSectorSection, "class");
  }
};
const PlaceSlots kPlace;

// Each call folds v into h and multiplies, so the order of the values changes the result.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

// 24 characters hold any int64 in decimal, sign included; to_chars also ignores the locale.
void Decimal(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// Maps name a few textures many times: a small table of the names met,
// by their length and first bytes, answers most records without hashing
// the name or asking the name table.
class NameCache {
 public:
  explicit NameCache(NameTable& names) : names_(names) {}
  uint32_t Id(std::string_view name) {
    uint64_t head = 0;
    // Copies at most 8 bytes into the zero-padded head; names shorter than 8 are then told apart
    // by their length check.
    if (!name.empty()) std::memcpy(&head, name.data(), std::min<size_t>(name.size(), 8));
    Entry& e = entries_[((head ^ name.size()) * 0x9e3779b97f4a7c15ULL) >> 56];
    if (e.used && e.size == name.size() && e.head == head &&
        (name.size() <= 8 || std::memcmp(names_.Name(e.id).data() + 8, name.data() + 8, name.size() - 8) == 0))
      return e.id;
    e = {names_.Intern(name), name.size(), head, true};
    return e.id;
  }

 private:
  struct Entry {
    uint32_t id = 0;
    size_t size = 0;
    uint64_t head = 0;  // the first 8 bytes, zero-padded
    bool used = false;
  };
  NameTable& names_;
  Entry entries_[256];
};

}  // namespace

// Fields past the sixth are never stored.
int FieldSlot(int section, size_t field) { return field < 6 ? kSlots.slot[section][field] : kNoFieldSlot; }

// An absent field and a stored 0 both give 0.
int32_t RecordValue(const MapRecord& record, int section, std::string_view label) {
  const int slot = ValueSlot(section, label);
  return slot >= 0 ? record.value[slot] : 0;
}

MapRecords ReadMapRecords(const uint8_t* data, size_t size, NameTable& names) {
  MapRecords map;
  MapSectionWalk walk(data, size);
  NameCache cache(names);
  for (int s = 0; s < kMapSections; ++s) {
    const SectionSchema& layout = kSectionSchemas[s];
    walk.Header();
    walk.Count();
    if (walk.count() <= 0) continue;
    std::vector<MapRecord>& out = map.section[s];
    // The count is only a hint; the bytes left bound what it may reserve.
    out.reserve(std::min<size_t>(static_cast<size_t>(walk.count()), walk.RemainingBytes() / 12 + 1));
    std::string_view text;
    while (walk.RecordText(text)) {
      if (text.empty()) continue;  // an empty record line makes no entity
      MapRecord record;
      record.line = static_cast<uint32_t>(walk.lines().lineNumber());
      // The reader's own field walk: a field past the line's last is empty
      // text, fields past the layout's are never looked at.
      RecordFields fields(text);
      for (size_t f = 0; f < layout.fields; ++f) {
        const int slot = kSlots.slot[s][f];
        if (slot >= 0) {
          const int32_t number = fields.Number();
          record.value[slot] = layout.field[f].kind == FieldKind::kByte ? ByteOf(number) : number;
        } else if (slot == kNameSlot) {
          record.name = cache.Id(fields.Text());
        } else {
          // A field that is never read is still consumed, so the fields after it line up.
          fields.Text();
        }
      }
      out.push_back(record);
    }
  }
  return map;
}

// Each section is written as header, CRLF, the actual record count, CRLF, then one comma-joined
// line per record ending in CRLF.
std::string WriteMapRecords(const MapRecords& map, const NameTable& names) {
  std::string out;
  out.reserve(64 + 32 * map.Count());
  for (int s = 0; s < kMapSections; ++s) {
    const SectionSchema& layout = kSectionSchemas[s];
    out += layout.header;
    out += "\r\n";
    Decimal(out, static_cast<int64_t>(map.section[s].size()));
    out += "\r\n";
    for (const MapRecord& record : map.section[s]) {
      for (size_t f = 0; f < layout.fields; ++f) {
        if (f > 0) out += ',';
        const int slot = kSlots.slot[s][f];
        if (slot >= 0)
          Decimal(out, record.value[slot]);
        else if (slot == kNameSlot)
          out += names.Name(record.name);
        else
          out += '0';  // a field the editor writes but never reads back holds 0 once loaded
      }
      out += "\r\n";
    }
  }
  return out;
}

// Folds all value slots, unused zeros included, and the name id, matching SameAs. Name ids compare
// only within one NameTable.
uint64_t RecordHash(const MapRecord& record) {
  uint64_t h = 0x243f6a8885a308d3ULL;
  for (int32_t v : record.value) h = Mix(h, static_cast<uint32_t>(v));
  h = Mix(h, record.name);
  return h ^ (h >> 31);
}

bool SamePlace(const MapRecord& a, const MapRecord& b, int section) {
  if (section != kSectorSection)
    return a.value[kPlace.x[section]] == b.value[kPlace.x[section]] &&
           a.value[kPlace.y[section]] == b.value[kPlace.y[section]];
  for (int slot : {kPlace.x[section], kPlace.y[section], kPlace.x1, kPlace.y1, kPlace.sectorClass})
    if (a.value[slot] != b.value[slot]) return false;
  return true;
}

// Mixes the same fields SamePlace compares, so conflictAt_ lookups find every record at a place.
uint64_t PlaceHash(const MapRecord& record, int section) {
  uint64_t h = Mix(0x13198a2e03707344ULL, static_cast<uint32_t>(record.value[kPlace.x[section]]));
  h = Mix(h, static_cast<uint32_t>(record.value[kPlace.y[section]]));
  if (section == kSectorSection)
    for (int slot : {kPlace.x1, kPlace.y1, kPlace.sectorClass}) h = Mix(h, static_cast<uint32_t>(record.value[slot]));
  return h ^ (h >> 31);
}

// A tile or thing covers one kCellSize square from its own x, y, without snapping. A sector
// extends right and down from x, y by each side rounded up to whole cells, even when x1 or y1 lies
// left or above. With a cell size of 16, a width of 40 gives (39/16+1)*16 = 48. A width of 0 gives
// 16, because -1/16 truncates to 0.
RecordArea AreaOf(const MapRecord& record, int section) {
  const int64_t x = record.value[kPlace.x[section]];
  const int64_t y = record.value[kPlace.y[section]];
  if (section != kSectorSection) return {x, y, x + kCellSize, y + kCellSize};
  // Whole 16-pixel steps from the corner, as the sector is drawn.
  auto span = [](int64_t size) { return ((size - 1) / kCellSize + 1) * kCellSize; };
  const int64_t w = std::llabs(int64_t{record.value[kPlace.x1]} - x);
  const int64_t h = std::llabs(int64_t{record.value[kPlace.y1]} - y);
  return {x, y, x + span(w), y + span(h)};
}

// Section must be 0 to kMapSections-1; the table has one word per section.
const char* EntityWord(int section) {
  static constexpr const char* kWords[kMapSections] = {"tile", "sector", "thing"};
  return kWords[section];
}

const char* SectionWord(int section) {
  static constexpr const char* kWords[kMapSections] = {"tiles", "sectors", "things"};
  return kWords[section];
}

std::string DescribePlace(const MapRecord& record, int section) {
  const int64_t x = record.value[kPlace.x[section]];
  const int64_t y = record.value[kPlace.y[section]];
  std::string out = std::to_string(x) + "," + std::to_string(y);
  if (section == kSectorSection)
    return out + " to " + std::to_string(record.value[kPlace.x1]) + "," + std::to_string(record.value[kPlace.y1]) +
           " class " + std::to_string(record.value[kPlace.sectorClass]);
  return out + " (cell " + std::to_string(CellOf(x)) + "," + std::to_string(CellOf(y)) + ")";
}

// Lists the quoted name and every stored value except the place fields, in layout order, separated
// by spaces; fields that are never read do not appear.
std::string DescribeLook(const MapRecord& record, int section, const NameTable& names) {
  const SectionSchema& layout = kSectionSchemas[section];
  std::string out;
  for (size_t f = 0; f < layout.fields; ++f) {
    const int slot = kSlots.slot[section][f];
    if (slot == kNameSlot) {
      if (!out.empty()) out += ' ';
      out += QuoteName(names.Name(record.name));
    } else if (slot >= 0 && !(section == kSectorSection ? slot == kPlace.x[section] || slot == kPlace.y[section] ||
                                                               slot == kPlace.x1 || slot == kPlace.y1 ||
                                                               slot == kPlace.sectorClass
                                                         : slot == kPlace.x[section] || slot == kPlace.y[section])) {
      if (!out.empty()) out += ' ';
      out += std::string(layout.field[f].label) + " " + std::to_string(record.value[slot]);
    }
  }
  return out;
}

}  // namespace kelmar
