#include "map/map_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "catalogue/catalogue.h"
#include "map/list_copy.h"
#include "platform/quoted_text.h"

namespace kelmar {

// ---------------------------------------------------------------- names ----

std::string MapName(uint8_t episodeNumber, uint8_t mapNumber) {
  return "E" + std::to_string(episodeNumber) + "M" + std::to_string(mapNumber);
}

std::string MapFileName(uint8_t episodeNumber, uint8_t mapNumber) {
  return "maps/" + MapName(episodeNumber, mapNumber) + ".qm";
}

// ---------------------------------------------------------------- writing --

namespace {

// Writes straight into a buffer kept larger than the text so far: a map of
// a million records is tens of millions of tiny appends, and each append's
// own size check and copy call would cost more than the bytes themselves.
class MapWriter {
 public:
  MapWriter(const Catalogue& catalogue, const std::vector<std::string>& keptNames)
      : catalogue_(catalogue), keptNames_(keptNames) {}

  void Line(std::string_view text) {
    Put(text);
    EndLine();
  }
  void Count(size_t n) {
    Number(static_cast<long long>(n));
    EndLine();
  }
  void Number(long long value) {
    Room(kLongestNumber);
    used_ = static_cast<size_t>(std::to_chars(&out_[used_], &out_[used_] + kLongestNumber, value).ptr - out_.data());
  }
  void Field(long long value) {
    Number(value);
    Put(',');
  }
  // The entity's kept name, else the catalogue name at its index; an index
  // the catalogue does not hold (an empty catalogue included) has no name and
  // writes empty text.
  template <class Entity>
  void Name(const Entity& entity) {
    if (entity.keptName != 0 && entity.keptName <= keptNames_.size())
      Put(keptNames_[entity.keptName - 1]);
    else
      Put(catalogue_.NameAt(entity.textureIndex));
  }
  void EndLine() {
    Room(2);
    out_[used_++] = '\r';
    out_[used_++] = '\n';
  }
  void Comma() { Put(','); }
  std::string Take() {
    out_.resize(used_);
    return std::move(out_);
  }
  void Reserve(size_t n) { Room(n); }

 private:
  static constexpr size_t kLongestNumber = 24;

  void Put(char c) {
    Room(1);
    out_[used_++] = c;
  }
  void Put(std::string_view text) {
    Room(text.size());
    if (!text.empty()) std::memcpy(&out_[used_], text.data(), text.size());
    used_ += text.size();
  }
  void Room(size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n));
  }

  const Catalogue& catalogue_;
  const std::vector<std::string>& keptNames_;
  std::string out_;
  size_t used_ = 0;
};

// The lists may be the editor's own or a copy of them (list_copy.h).
template <class Tiles, class Sectors, class Things>
std::string SerializeLists(const Tiles& tiles, const Sectors& sectors, const Things& things,
                           const Catalogue& catalogue, const std::vector<std::string>& unresolvedNames) {
  MapWriter w(catalogue, unresolvedNames);
  const size_t tileCount = tiles.Count(), sectorCount = sectors.Count(), thingCount = things.Count();
  // About 32 bytes a record; avoids most regrowth for large maps.
  w.Reserve(64 + 32 * (tileCount + sectorCount + thingCount));

  w.Line(kSectionLayouts[kTileSection].header);
  w.Count(tileCount);
  tiles.ForEach([&](const TTile& t) {
    w.Field(t.x);
    w.Field(t.y);
    w.Field(t.orientation);
    w.Name(t);
    w.Comma();
    w.Field(t.flag);
    w.Number(t.id);
    w.EndLine();
  });

  w.Line(kSectionLayouts[kSectorSection].header);
  w.Count(sectorCount);
  sectors.ForEach([&](const TSector& s) {
    w.Field(s.x);
    w.Field(s.y);
    w.Field(s.x1);
    w.Field(s.y1);
    w.Field(s.sectorClass);
    w.Name(s);
    w.EndLine();
  });

  w.Line(kSectionLayouts[kThingSection].header);
  w.Count(thingCount);
  things.ForEach([&](const TThing& t) {
    w.Field(t.x);
    w.Field(t.y);
    w.Field(t.flag);
    w.Name(t);
    w.Comma();
    w.Number(t.angle);
    w.EndLine();
  });
  return w.Take();
}

}  // namespace

std::string SerializeMap(const MapContent& map, const Catalogue& catalogue) {
  return SerializeLists(map.tiles, map.sectors, map.things, catalogue, map.unresolvedNames);
}

std::string SerializeMap(const MapCopy& copy, const Catalogue& catalogue) {
  return SerializeLists(copy.tiles, copy.sectors, copy.things, catalogue, copy.unresolvedNames);
}

// ---------------------------------------------------------------- reading --

namespace {

// Name -> (index, image) against the catalogue; no match gives index 0 and
// keeps the name in the map's table of unresolved names, counting its uses.
// A map names a few textures many times, so answers are kept in a small
// direct-mapped cache in front of the catalogue lookup.
class TextureResolver {
 public:
  TextureResolver(const Catalogue& catalogue, std::vector<std::string>& unresolved,
                  std::vector<std::string>* namesAsWritten)
      : catalogue_(catalogue), unresolved_(unresolved), namesAsWritten_(namesAsWritten) {}

  template <class Entity>
  void Resolve(std::string_view name, Entity& entity) {
    if (namesAsWritten_) namesAsWritten_->emplace_back(name);
    Slot& slot = slots_[SlotOf(name)];
    if (!slot.used || name != slot.name) {
      const int found = catalogue_.Find(name);
      slot.index = found < 0 ? 0 : found;
      slot.image = catalogue_.At(slot.index);
      slot.kept = found < 0 ? Keep(name) : 0;
      slot.name.assign(name);
      slot.used = true;
    }
    entity.textureIndex = slot.index;
    entity.texture = slot.image;
    entity.keptName = slot.kept;
    if (slot.kept != 0) ++uses_[slot.kept - 1];
  }

  std::vector<size_t> TakeUses() { return std::move(uses_); }

 private:
  static constexpr size_t kSlots = 64;
  struct Slot {
    bool used = false;
    std::string name;
    int index = 0;
    uint32_t kept = 0;
    const Image* image = nullptr;
  };

  // 1 + the name's position in the table, added on first sight.
  uint32_t Keep(std::string_view name) {
    const auto [it, added] = keptByName_.try_emplace(std::string(name), 0);
    if (added) {
      unresolved_.emplace_back(name);
      uses_.push_back(0);
      it->second = static_cast<uint32_t>(unresolved_.size());
    }
    return it->second;
  }

  static size_t SlotOf(std::string_view name) {
    if (name.empty()) return 0;
    const size_t n = name.size();
    const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
    return (n * 31 + byte(0) * 7 + byte(n / 2) * 3 + byte(n - 1)) % kSlots;
  }

  const Catalogue& catalogue_;
  std::vector<std::string>& unresolved_;
  std::vector<std::string>* namesAsWritten_;
  std::vector<size_t> uses_;
  std::unordered_map<std::string, uint32_t> keptByName_;
  Slot slots_[kSlots];
};

// Storage for a section is reserved up front from its count. It is only a
// hint, so a wrong count must not reserve a fortune: it is bounded by the
// records the bytes left can hold (a full record line such as "0,0,0,a,0,0"
// and its LF is 12 bytes) and by a fixed cap past which lists just grow.
constexpr size_t kShortestRecordBytes = 12;
constexpr size_t kMostReserved = size_t(1) << 20;

// Reads one section through the walk; an empty record line makes no entity.
template <class List, class ReadRecord>
void ReadSection(MapSectionWalk& walk, List& list, ReadRecord readRecord) {
  walk.Header();
  walk.Count();
  const int32_t count = walk.count();
  if (count <= 0) return;
  list.Reserve(std::min({static_cast<size_t>(count), walk.RemainingBytes() / kShortestRecordBytes, kMostReserved}));
  // The cell index is built once the section is read, in one tight pass.
  typename List::BulkAppend bulk(list);
  MapSectionWalk::Line line;
  while (walk.Record(line))
    if (!line.text.empty()) list.Append(readRecord(line.text));
}

}  // namespace

std::vector<size_t> ReadMapBytes(MapContent& map, const Catalogue& catalogue, const uint8_t* data, size_t size,
                                 std::vector<std::string>* namesAsWritten) {
  map.Clear();
  MapSectionWalk walk(data, size);
  if (namesAsWritten) namesAsWritten->clear();
  TextureResolver textures(catalogue, map.unresolvedNames, namesAsWritten);
  // Missing fields of a short record stay empty text: 0, or the empty name.
  std::string_view f[6];

  ReadSection(walk, map.tiles, [&](std::string_view line) {
    for (auto& field : f) field = {};
    CutFields(line, f, 6);
    TTile tile;
    tile.x = ParseNumber(f[0]);
    tile.y = ParseNumber(f[1]);
    tile.orientation = 0;  // written, never read back
    textures.Resolve(f[3], tile);
    tile.flag = ByteOf(ParseNumber(f[4]));
    tile.id = ByteOf(ParseNumber(f[5]));
    return tile;
  });

  ReadSection(walk, map.sectors, [&](std::string_view line) {
    for (auto& field : f) field = {};
    CutFields(line, f, 6);
    TSector sector;
    sector.x = ParseNumber(f[0]);
    sector.y = ParseNumber(f[1]);
    sector.x1 = ParseNumber(f[2]);
    sector.y1 = ParseNumber(f[3]);
    sector.sectorClass = ParseNumber(f[4]);
    textures.Resolve(f[5], sector);
    return sector;
  });

  ReadSection(walk, map.things, [&](std::string_view line) {
    for (auto& field : f) field = {};
    CutFields(line, f, 5);
    TThing thing;
    thing.x = ParseNumber(f[0]);
    thing.y = ParseNumber(f[1]);
    thing.flag = ByteOf(ParseNumber(f[2]));
    textures.Resolve(f[3], thing);
    thing.angle = ByteOf(ParseNumber(f[4]));
    return thing;
  });
  return textures.TakeUses();
}

std::string DescribeUnresolvedNames(const std::vector<std::string>& names, const std::vector<size_t>& uses,
                                    size_t listed) {
  std::vector<size_t> order(std::min(names.size(), uses.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return uses[a] > uses[b]; });
  std::string out;
  for (size_t k = 0; k < order.size() && k < listed; ++k) {
    if (k > 0) out += ", ";
    out += QuoteName(names[order[k]]) + " (" + std::to_string(uses[order[k]]) +
           (uses[order[k]] == 1 ? " record)" : " records)");
  }
  if (order.size() > listed) out += " and " + std::to_string(order.size() - listed) + " more";
  return out;
}

}  // namespace kelmar
