#include "map/map_file.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

#include "catalogue/catalogue.h"
#include "map/drawn_area.h"
#include "map/list_copy.h"
#include "map/record_reader.h"
#include "map/record_schema.h"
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
  // Decimal, two digits a step, written backwards straight into place once
  // the digits are counted. Building the digits in a scratch buffer and
  // copying it out read back, in one wide load, bytes just stored one or two
  // at a time, which the processor cannot forward: that stall was most of a
  // save's serializing.
  void Number(long long value) {
    Room(kLongestNumber);
    char* first = &out_[used_];
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (value < 0) *first++ = '-';
    char* const end = first + DigitCount(magnitude);
    char* at = end;
    while (magnitude >= 100) {
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * (magnitude % 100), 2);
      magnitude /= 100;
    }
    if (magnitude >= 10) {
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * magnitude, 2);
    } else {
      *--at = static_cast<char>('0' + magnitude);
    }
    used_ = static_cast<size_t>(end - out_.data());
  }
  // The header, the count, then one line per record, its fields in the
  // schema's order.
  template <class Entity, class List>
  void WriteSection(const List& list, size_t count) {
    Line(RecordSchema<Entity>::kHeader);
    Count(count);
    list.ForEach([&](const Entity& e) {
      ForEachField<Entity>([&](auto i) {
        constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
        if constexpr (i > 0) Comma();
        if constexpr (row.kind == FieldKind::kName)
          Put(WrittenName(e, catalogue_, keptNames_));
        else
          Number(row.get(e));
      });
      EndLine();
    });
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
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  // Digits of `n` (1 for 0): the bit width gives the count to within one,
  // a power of ten settles it.
  static int DigitCount(uint64_t n) {
    static constexpr uint64_t kPowers[20] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull,
                                             10000000000000000ull,
                                             100000000000000000ull,
                                             1000000000000000000ull,
                                             10000000000000000000ull};
    n |= 1;  // 0 and 1 both take one digit
    const int guess = static_cast<int>((std::bit_width(n) * 1233) >> 12);  // 1233 / 4096 ~ log10(2)
    return guess + (n >= kPowers[guess] ? 1 : 0);
  }
  void Put(char c) {
    Room(1);
    out_[used_++] = c;
  }
  void Put(std::string_view text) {
    Room(text.size());
    if (!text.empty()) std::memcpy(&out_[used_], text.data(), text.size());
    used_ += text.size();
  }
  // The check is inlined into every append; growing is rare and is not.
  void Room(size_t n) {
    if (out_.size() - used_ < n) Grow(n);
  }
  [[gnu::noinline]] void Grow(size_t n) { out_.resize(std::max(out_.size() * 2, used_ + n)); }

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

  w.WriteSection<TTile>(tiles, tileCount);
  w.WriteSection<TSector>(sectors, sectorCount);
  w.WriteSection<TThing>(things, thingCount);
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
// A map names a few textures many times, so every distinct name is looked up
// in the catalogue once and its answer kept in an open-addressing table over
// the name's bytes: a record then costs one hash of a few bytes and one
// compare, with no allocation. The hash is seeded per load, so a file cannot
// be made to pile its names into one run of the table.
class TextureResolver {
 public:
  TextureResolver(const Catalogue& catalogue, std::vector<std::string>& unresolved,
                  std::vector<std::string>* namesAsWritten)
      : catalogue_(catalogue),
        unresolved_(unresolved),
        namesAsWritten_(namesAsWritten),
        seed_((reinterpret_cast<uintptr_t>(this) ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) *
              kMultiplier) {
    Grow(64);
  }

  template <class Entity>
  void Resolve(std::string_view name, Entity& entity) {
    if (namesAsWritten_) KeepAsWritten(name);
    const Answer& answer = Lookup(name);
    entity.textureIndex = answer.index;
    entity.texture = answer.image;
    if (answer.kept != 0) ++uses_[answer.kept - 1];
  }

  std::vector<size_t> TakeUses() { return std::move(uses_); }

 private:
  // Out of line and by value: copying the name in place would keep it in
  // memory for every record, read back at once in a wider load than wrote it.
  [[gnu::noinline]] void KeepAsWritten(std::string_view name) { namesAsWritten_->emplace_back(name); }

  struct Answer {
    uint64_t hash = 0;
    uint64_t head = 0;  // the name's first 8 bytes, zero-padded
    size_t offset = 0;  // of the name in names_
    size_t length = 0;
    int index = 0;
    uint32_t kept = 0;
    TextureRef image;  // the image and the kept name: made once per name, copied into each record
  };

  static constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;

  // Loads only bytes of the name, without a loop over them: a shorter name
  // is read in two overlapping halves, whose shared bytes agree.
  static uint64_t HeadOf(std::string_view name) {
    const char* p = name.data();
    const size_t n = name.size();
    if (n >= 8) {
      uint64_t head;
      std::memcpy(&head, p, 8);
      return head;
    }
    if (n >= 4) {
      uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      return uint64_t{low} | uint64_t{high} << (8 * (n - 4));
    }
    if (n == 0) return 0;
    auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    return byte(0) | byte(n / 2) | byte(n - 1);
  }
  // One multiply per 8 bytes; the table takes its position from the top
  // bits, which every byte and the seed reach.
  uint64_t Hash(std::string_view name, uint64_t head) const {
    uint64_t h = (seed_ ^ name.size() ^ head) * kMultiplier;
    for (size_t i = 8; i < name.size(); i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, name.data() + i, std::min<size_t>(name.size() - i, 8));
      h = (h ^ (h >> 29) ^ word) * kMultiplier;
    }
    return h;
  }
  size_t Home(uint64_t hash) const { return static_cast<size_t>(hash >> shift_); }

  [[gnu::always_inline]] const Answer& Lookup(std::string_view name) {
    const uint64_t head = HeadOf(name);
    const uint64_t hash = Hash(name, head);
    for (size_t i = Home(hash);; i = (i + 1) & mask_) {
      if (table_[i] == 0) return Add(i, name, hash, head);
      const Answer& a = answers_[table_[i] - 1];
      if (a.hash == hash && a.head == head && a.length == name.size() &&
          (name.size() <= 8 || std::memcmp(names_.data() + a.offset + 8, name.data() + 8, name.size() - 8) == 0))
        return a;
    }
  }

  // First sight of this name, at the free position `at`: asks the catalogue.
  [[gnu::noinline]] const Answer& Add(size_t at, std::string_view name, uint64_t hash, uint64_t head) {
    Answer a;
    const int found = catalogue_.Find(name);
    a.hash = hash;
    a.head = head;
    a.offset = names_.size();
    a.length = name.size();
    a.index = found < 0 ? 0 : found;
    if (found < 0) {
      unresolved_.emplace_back(name);
      uses_.push_back(0);
      a.kept = static_cast<uint32_t>(unresolved_.size());
    }
    a.image = TextureRef(catalogue_.At(a.index), a.kept);
    names_.append(name);
    answers_.push_back(a);
    table_[at] = answers_.size();
    if (answers_.size() * 2 > table_.size()) Grow(table_.size() * 2);
    return answers_.back();
  }

  void Grow(size_t capacity) {
    table_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    for (size_t n = 0; n < answers_.size(); ++n) {
      size_t i = Home(answers_[n].hash);
      while (table_[i] != 0) i = (i + 1) & mask_;
      table_[i] = n + 1;
    }
  }

  const Catalogue& catalogue_;
  std::vector<std::string>& unresolved_;
  std::vector<std::string>* namesAsWritten_;
  std::vector<size_t> uses_;
  const uint64_t seed_;
  std::vector<Answer> answers_;  // one per distinct name, in order of first sight
  std::vector<size_t> table_;    // 1 + a position in answers_, or 0; at most half full
  size_t mask_ = 0;
  int shift_ = 64;
  std::string names_;  // the bytes of every distinct name, one after another
};

}  // namespace

namespace {

std::vector<size_t> ReadMap(MapContent& map, const Catalogue& catalogue, const uint8_t* data, size_t size,
                            std::vector<std::string>* namesAsWritten, const WorldRect* keptArea) {
  map.Clear();
  MapSectionWalk walk(data, size);
  if (namesAsWritten) namesAsWritten->clear();
  TextureResolver textures(catalogue, map.unresolvedNames, namesAsWritten);
  auto section = [&]<class Entity>(MapList<Entity>& list) {
    ReadRecordSection<Entity>(
        walk,
        [&](size_t hint) {
          // Kept to an area, the section holds no hint of how many stay.
          if (keptArea == nullptr) list.Reserve(hint);
          // The cell index is built once the section is read, in one tight pass.
          return typename MapList<Entity>::BulkAppend(list);
        },
        [&](Entity& entity, std::string_view name) {
          textures.Resolve(name, entity);
          if (keptArea == nullptr || DrawnArea(entity).Intersects(*keptArea)) list.Append(entity);
        });
  };
  section(map.tiles);
  section(map.sectors);
  section(map.things);
  return textures.TakeUses();
}

}  // namespace

std::vector<size_t> ReadMapBytes(MapContent& map, const Catalogue& catalogue, const uint8_t* data, size_t size,
                                 std::vector<std::string>* namesAsWritten) {
  return ReadMap(map, catalogue, data, size, namesAsWritten, nullptr);
}

std::vector<size_t> ReadMapBytesReaching(MapContent& map, const Catalogue& catalogue, const uint8_t* data,
                                         size_t size, const WorldRect& area) {
  return ReadMap(map, catalogue, data, size, nullptr, &area);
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
