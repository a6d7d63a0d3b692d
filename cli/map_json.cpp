#include "cli/map_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "catalogue/catalogue.h"
#include "cli/texture_names.h"
#include "map/map_content.h"
#include "map/map_file.h"
#include "map/record_reader.h"
#include "map/record_schema.h"

namespace kelmar {

using nlohmann::json;

// ---------------------------------------------------------------- writing --

namespace {

// A 32-bit number in decimal at `at`, which has room for 11 characters; the
// end returned. Inlined, two digits a step from a table: to_chars was two
// calls per number, and both directions write millions of them.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
[[gnu::always_inline]] inline char* PutDecimal(char* at, int32_t value) {
  uint32_t n = static_cast<uint32_t>(value);
  if (value < 0) {
    *at++ = '-';
    n = 0u - n;
  }
  const size_t length = n < 10           ? 1
                        : n < 100        ? 2
                        : n < 1000       ? 3
                        : n < 10000      ? 4
                        : n < 100000     ? 5
                        : n < 1000000    ? 6
                        : n < 10000000   ? 7
                        : n < 100000000  ? 8
                        : n < 1000000000 ? 9
                                         : 10;
  char* p = at + length;
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + (n % 100) * 2, 2);
    n /= 100;
  }
  if (n >= 10)
    std::memcpy(p - 2, kDigitPairs.data() + n * 2, 2);
  else
    p[-1] = static_cast<char>('0' + n);
  return at + length;
}

// Text gathered into a buffer and handed on whenever it passes a megabyte:
// the JSON of a large map is never held whole. Appends copy straight into
// the buffer, which always has room for a record's text.
class PieceWriter {
 public:
  explicit PieceWriter(const TextSink& out) : out_(out), buffer_(new char[kCapacity]) {}

  void Put(std::string_view text) {
    if (text.size() > kCapacity - used_) return PutLong(text);
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void Put(char c) { Put(std::string_view(&c, 1)); }
  void Number(int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  // Room for `size` bytes at the end of the text, to be written straight and
  // then given to Used(); nullptr when `size` is more than the buffer holds.
  char* Room(size_t size) {
    if (size > kCapacity - used_) {
      if (size > kCapacity) return nullptr;
      HandOn();
    }
    return buffer_.get() + used_;
  }
  void Used(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  // Called between records.
  void MaybeHandOn() {
    if (used_ >= kPiece) HandOn();
  }
  bool Finish() {
    HandOn();
    return ok_;
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  static constexpr size_t kCapacity = kPiece + kPiece / 4;

  [[gnu::noinline]] void PutLong(std::string_view text) {
    HandOn();
    if (text.size() <= kCapacity) return Put(text);
    if (ok_) ok_ = out_(text);
  }
  void HandOn() {
    if (ok_ && used_ > 0) ok_ = out_(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

  const TextSink& out_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool ok_ = true;
};

// Transparent hashing, so that looking up a name costs no string copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The JSON fields that stand for one texture name: "texture" and, with a
// catalogue, "textureIndex"; kept per distinct name, as a map names few.
// JSON strings must be UTF-8, map names are bytes. A name that is not UTF-8
// is written with U+FFFD for the bad bytes and, beside it, the exact bytes in
// hex; reading gives the hex precedence, so no name is lost.
class NameFields {
 public:
  explicit NameFields(const TextureNames* catalogue) : catalogue_(catalogue) {}

  // Names recur, a few of them, in any order: a small table of the names
  // last met, indexed by their length and end bytes, finds most before the
  // hash map is asked.
  [[gnu::always_inline]] const std::string& Of(std::string_view name) {
    const size_t slot =
        (name.size() * 7 + (name.empty() ? 0 : static_cast<unsigned char>(name.back()) * 3 +
                                                     static_cast<unsigned char>(name.front()))) %
        kRecent;
    Recent& recent = recent_[slot];
    if (recent.fields != nullptr && Same(name, recent.name)) [[likely]]
      return *recent.fields;
    return Find(name, recent);
  }

 private:
  static constexpr size_t kRecent = 64;
  struct Recent {
    std::string_view name;  // a key of cache_, which never moves
    const std::string* fields = nullptr;
  };

  [[gnu::noinline]] const std::string& Find(std::string_view name, Recent& recent) {
    auto it = cache_.find(name);
    if (it == cache_.end()) it = cache_.emplace(std::string(name), Make(name)).first;
    recent = {it->first, &it->second};
    return it->second;
  }

  std::string Make(std::string_view name) const {
    std::string fields = "\"texture\": ";
    const std::string text(name);
    try {
      fields += json(text).dump();
    } catch (const json::type_error&) {
      fields += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
      fields += ", \"textureBytes\": \"";
      static constexpr char kHex[] = "0123456789abcdef";
      for (unsigned char c : name) {
        fields += kHex[c >> 4];
        fields += kHex[c & 15];
      }
      fields += '"';
    }
    if (catalogue_) {
      const int index = catalogue_->Find(name);
      fields += ", \"textureIndex\": ";
      fields += index < 0 ? "null" : std::to_string(index);
    }
    return fields;
  }

  // Names are short: a byte loop inlined beats a call to memcmp.
  static bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return a == b;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  const TextureNames* catalogue_;
  std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> cache_;
  std::array<Recent, kRecent> recent_{};
};

// A record's field keys with what stands between them, `, "y": `, as the
// converter writes them, known when compiling so that each is a copy or a
// comparison of a constant size. The name's key is written with the name
// (NameFields), so it is left out unless asked for.
struct KeyText {
  std::array<char, 32> text{};
  size_t size = 0;
};
template <class Entity, size_t kRow, bool kNameKey = false>
constexpr KeyText KeyOf() {
  constexpr auto& fields = RecordSchema<Entity>::kFields;
  bool first = true;
  for (size_t k = 0; k < kRow; ++k) first = first && !fields[k].IsRead();
  KeyText key;
  auto put = [&](char c) { key.text[key.size++] = c; };
  if (!first) put(','), put(' ');
  if (fields[kRow].IsNumber() || kNameKey) {
    put('"');
    for (const char* c = fields[kRow].label; *c != 0; ++c) put(*c);
    put('"'), put(':'), put(' ');
  }
  return key;
}

// The document: an object of three arrays, one record a line.
class JsonWriter {
 public:
  JsonWriter(const TextSink& out, const TextureNames* catalogue) : out_(out), names_(catalogue) {}

  template <class Entity>
  void OpenSection() {
    if (open_) EndSection(",");
    out_.Put(open_ ? "\n  \"" : "{\n  \"");
    open_ = true;
    out_.Put(RecordSchema<Entity>::kPlural);
    out_.Put("\": [");
    records_ = 0;
  }

  // Every field a file reads back, in the schema's order, written straight
  // into the buffer.
  template <class Entity>
  void Record(const Entity& e, std::string_view name) {
    const std::string& nameFields = names_.Of(name);
    // The opening, keys, punctuation and numbers: well below this.
    constexpr size_t kMostOtherText = 8 + RecordSchema<Entity>::kFields.size() * (32 + 11);
    char* at = out_.Room(nameFields.size() + kMostOtherText);
    if (at == nullptr) return LongRecord(e, nameFields);
    if (records_++ > 0) *at++ = ',';
    std::memcpy(at, "\n    {", 6);
    at += 6;
    ForEachField<Entity>([&](auto i) {
      constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
      if constexpr (row.IsRead()) {
        static constexpr KeyText kKey = KeyOf<Entity, i>();
        std::memcpy(at, kKey.text.data(), kKey.size);
        at += kKey.size;
        if constexpr (row.kind == FieldKind::kName) {
          std::memcpy(at, nameFields.data(), nameFields.size());
          at += nameFields.size();
        } else {
          at = PutDecimal(at, row.get(e));
        }
      }
    });
    *at++ = '}';
    out_.Used(at);
    out_.MaybeHandOn();
  }

  // The same for a name whose text passes the buffer, in pieces.
  template <class Entity>
  [[gnu::noinline]] void LongRecord(const Entity& e, const std::string& nameFields) {
    out_.Put(records_++ > 0 ? ",\n    {" : "\n    {");
    bool first = true;
    ForEachField<Entity>([&](auto i) {
      constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
      if constexpr (row.IsRead()) {
        if (!first) out_.Put(", ");
        first = false;
        if constexpr (row.kind == FieldKind::kName) {
          out_.Put(nameFields);
        } else {
          out_.Put('"');
          out_.Put(row.label);
          out_.Put("\": ");
          out_.Number(row.get(e));
        }
      }
    });
    out_.Put('}');
    out_.MaybeHandOn();
  }

  bool Close() {
    EndSection("\n}\n");
    return out_.Finish();
  }

 private:
  void EndSection(const char* after) {
    out_.Put(records_ == 0 ? "]" : "\n  ]");
    out_.Put(after);
  }

  PieceWriter out_;
  NameFields names_;
  size_t records_ = 0;
  bool open_ = false;
};

}  // namespace

bool WriteMapJson(const uint8_t* data, size_t size, const TextureNames* catalogue, const TextSink& out) {
  JsonWriter w(out, catalogue);
  MapSectionWalk walk(data, size);
  auto section = [&]<class Entity>(const Entity*) {
    w.OpenSection<Entity>();
    ReadRecordSection<Entity>(
        walk, [](size_t) { return 0; }, [&](const Entity& e, std::string_view name) { w.Record(e, name); });
  };
  section(static_cast<const TTile*>(nullptr));
  section(static_cast<const TSector*>(nullptr));
  section(static_cast<const TThing*>(nullptr));
  return w.Close();
}

size_t MapJsonSizeBound(const uint8_t* data, size_t size) {
  // A record's text besides its name's bytes: the keys, the punctuation, at
  // most 11 characters a number, the textureBytes and textureIndex fields.
  constexpr size_t kMostRecordText = 256;
  // The document's own text and the three section keys.
  constexpr size_t kMostDocumentText = 256;
  // The name's bytes: an escaped control byte is six characters; a byte
  // that is not UTF-8 is U+FFFD (3) in the text and two hex digits.
  constexpr size_t kMostPerByte = 6;
  // Sixteen bytes a step: each lane of `ends` counts the line ends met in
  // it, for at most 255 steps before it is summed.
  using Lanes = uint8_t __attribute__((vector_size(16)));
  const auto* end = data + size;
  size_t lines = 1;
  const uint8_t* p = data;
  while (end - p >= 16) {
    const uint8_t* stop = p + std::min<size_t>(static_cast<size_t>(end - p) / 16, 255) * 16;
    Lanes ends = {};
    for (; p < stop; p += 16) {
      Lanes bytes;
      std::memcpy(&bytes, p, 16);
      ends -= reinterpret_cast<Lanes>((bytes == '\n') | (bytes == 0));
    }
    for (int i = 0; i < 16; ++i) lines += ends[i];
  }
  for (; p < end; ++p) lines += *p == '\n' || *p == 0;
  return kMostDocumentText + lines * kMostRecordText + size * kMostPerByte;
}

std::string MapToJson(const MapContent& map, const std::vector<std::string>& names, const TextureNames* catalogue) {
  std::string text;
  const TextSink out = [&](std::string_view piece) {
    text.append(piece);
    return true;
  };
  JsonWriter w(out, catalogue);
  size_t next = 0;
  auto section = [&]<class Entity>(const MapList<Entity>& list) {
    w.OpenSection<Entity>();
    list.ForEach([&](const Entity& e) { w.Record(e, next < names.size() ? std::string_view(names[next++]) : ""); });
  };
  section(map.tiles);
  section(map.sectors);
  section(map.things);
  w.Close();
  return text;
}

// ---------------------------------------------------------------- reading --

namespace {

enum class Kind { kInt, kByte, kName, kNameBytes, kIndex };

struct Field {
  const char* key;
  Kind kind;
  bool required;
};

struct Section {
  const char* name;
  std::vector<Field> fields;
  size_t texture = 0, textureBytes = 0, textureIndex = 0;  // positions in fields
};

// The JSON fields of one section: the schema's rows that a file reads back,
// then the two the JSON form adds beside the name.
template <class Entity>
Section SectionFromSchema() {
  Section section{RecordSchema<Entity>::kPlural, {}};
  for (const FieldRow<Entity>& row : RecordSchema<Entity>::kFields) {
    if (!row.IsRead()) continue;
    const Kind kind = row.kind == FieldKind::kName   ? Kind::kName
                      : row.kind == FieldKind::kByte ? Kind::kByte
                                                     : Kind::kInt;
    if (kind == Kind::kName) section.texture = section.fields.size();
    section.fields.push_back({row.label, kind, true});
  }
  section.textureBytes = section.fields.size();
  section.fields.push_back({"textureBytes", Kind::kNameBytes, false});
  section.textureIndex = section.fields.size();
  section.fields.push_back({"textureIndex", Kind::kIndex, false});
  return section;
}

// In file order, so a section's position is its MapSection.
const std::array<Section, kMapSections>& Sections() {
  static const std::array<Section, kMapSections> sections = {SectionFromSchema<TTile>(), SectionFromSchema<TSector>(),
                                                             SectionFromSchema<TThing>()};
  return sections;
}

constexpr size_t kMostJsonFields = 16;

// One scalar as the parser gave it; a record's fields wait in these until
// the record ends, when they are checked in a fixed order.
struct Value {
  json::value_t type = json::value_t::discarded;  // discarded: not given
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double real = 0;
  bool boolean = false;
  std::string text;  // a string, or a float's text as written

  // The value as a message shows it, cut short when long.
  std::string Shown() const {
    json value;
    switch (type) {
      case json::value_t::number_integer: value = integer; break;
      case json::value_t::number_unsigned: value = unsignedInteger; break;
      case json::value_t::number_float: value = real; break;
      case json::value_t::string: value = text; break;
      case json::value_t::boolean: value = boolean; break;
      default: break;
    }
    return Cut(value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  static std::string Cut(std::string text) {
    constexpr size_t kLongest = 40;
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
  }
  bool IsNumber() const {
    return type == json::value_t::number_integer || type == json::value_t::number_unsigned ||
           type == json::value_t::number_float;
  }
};

// A key as it appears in a message, cut short when long.
std::string ShownKey(const std::string& key) {
  constexpr size_t kLongest = 40;
  return key.size() > kLongest ? key.substr(0, kLongest) + "..." : key;
}

const char* TypeName(json::value_t type) {
  switch (type) {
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

// What a JSON number written with a fraction or an exponent stands for,
// decided on its digits rather than on the nearest double, which would make
// 15.9999999999999999 sixteen and 1e-400 zero.
struct Decimal {
  bool whole = false;
  int64_t value = 0;  // when whole: the value, held at the int64 limits beyond them
};

Decimal ExactDecimal(std::string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;  // the integer and fraction digits, the point dropped
  int64_t point = 0;   // digits before the point
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++point) digits += text[i];
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool down = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int64_t exponent = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
    point += down ? -exponent : exponent;
  }
  // Leading zeros move the point; trailing ones change nothing.
  size_t first = 0;
  while (first < digits.size() && digits[first] == '0') ++first, --point;
  size_t last = digits.size();
  while (last > first && digits[last - 1] == '0') --last;
  Decimal d;
  if (first == last) return {true, 0};
  const int64_t significant = static_cast<int64_t>(last - first);
  if (significant > point) return d;  // a nonzero digit after the point
  d.whole = true;
  constexpr int64_t kInt64Digits = 19;
  if (point > kInt64Digits) {
    d.value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return d;
  }
  // Below 10^19, so within 64 bits.
  uint64_t magnitude = 0;
  for (size_t k = first; k < last; ++k) magnitude = magnitude * 10 + static_cast<unsigned>(digits[k] - '0');
  for (int64_t k = significant; k < point; ++k) magnitude *= 10;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  magnitude = std::min(magnitude, limit);
  d.value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return d;
}

// A JSON number as a whole number, nullopt when it has a fraction; beyond
// the int64 range held at its limits, so that it reads as out of range.
std::optional<int64_t> WholeNumber(const Value& v) {
  switch (v.type) {
    case json::value_t::number_integer: return v.integer;
    case json::value_t::number_unsigned:
      return static_cast<int64_t>(
          std::min<uint64_t>(v.unsignedInteger, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
    case json::value_t::number_float: {
      const Decimal d = ExactDecimal(v.text);
      if (!d.whole) return std::nullopt;
      return d.value;
    }
    default: return std::nullopt;
  }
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
const char* NameProblem(std::string_view name) {
  for (char c : name) {
    if (c == ',') return "contains a comma, which separates the fields of a map file";
    if (c == '\n' || c == '\r' || c == '\0') return "contains a line break or NUL byte, which a map file cannot hold";
  }
  return nullptr;
}

// Drops a prefix such as "[json.exception.parse_error.101] " from a message.
std::string WithoutExceptionTag(const std::string& what) {
  if (what.rfind("[json.exception.", 0) == 0)
    if (const size_t end = what.find("] "); end != std::string::npos) return what.substr(end + 2);
  return what;
}

// Map file text, section by section as the JSON gives them (in any order),
// put in file order at the end without a second copy.
class MapFileBuilder {
 public:
  // The text is written through a pointer into `out`, which is kept longer
  // than what is written (used_) and cut to it at the end: appending field by
  // field cost a length check and a call each.
  explicit MapFileBuilder(std::string& out) : out_(out) { out_.clear(); }

  void BeginSection(int section) {
    current_ = section;
    order_[given_++] = section;
    start_[section] = used_;
  }
  void EndSection() {
    length_[current_] = used_ - start_[current_];
    current_ = -1;
  }
  template <class Entity>
  void Record(const Entity& e, std::string_view name) {
    char* at = Room(name.size() + kMostFields * 12 + 2);  // a number is at most 11 characters, then a comma
    ForEachField<Entity>([&](auto i) {
      constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
      if constexpr (i > 0) *at++ = ',';
      if constexpr (row.kind == FieldKind::kName) {
        std::memcpy(at, name.data(), name.size());
        at += name.size();
      } else {
        at = PutDecimal(at, row.get(e));
      }
    });
    *at++ = '\r';
    *at++ = '\n';
    used_ = static_cast<size_t>(at - out_.data());
    ++count_[current_];
  }

  // Each section moved into file order (a rotation, in place), its header and
  // count put before it; a section the JSON left out is written empty.
  void Finish() {
    out_.resize(used_);
    size_t at = 0;
    for (int k = 0; k < kMapSections; ++k) {
      const std::string head =
          std::string(kSectionSchemas[k].header) + "\r\n" + std::to_string(count_[k]) + "\r\n";
      size_t from = at;
      for (int g = 0; g < given_; ++g) {
        if (order_[g] == k) break;
        if (!placed_[order_[g]]) from += length_[order_[g]];
      }
      std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(at), out_.begin() + static_cast<std::ptrdiff_t>(from),
                  out_.begin() + static_cast<std::ptrdiff_t>(from + length_[k]));
      placed_[k] = true;
      out_.insert(at, head);
      at += head.size() + length_[k];
    }
  }

 private:
  std::string& out_;
  int current_ = -1;
  std::array<int, kMapSections> order_{};
  int given_ = 0;
  std::array<size_t, kMapSections> start_{}, length_{}, count_{};
  std::array<bool, kMapSections> placed_{};
  size_t used_ = 0;

  // Room for `size` more bytes at used_.
  char* Room(size_t size) {
    if (out_.size() - used_ < size) out_.resize(used_ + std::max(size, kGrowth));
    return out_.data() + used_;
  }
  static constexpr size_t kGrowth = size_t{1} << 20;
};

// The parser's events, checked and turned into map file records as they come.
class MapJsonReader : public nlohmann::json_sax<json> {
 public:
  explicit MapJsonReader(MapFileBuilder& out) : out_(out) {}

  const std::optional<std::string>& problem() const { return problem_; }

  // The section whose array the parser is in, its records next; -1 elsewhere.
  int RecordSection() const {
    return depth_ == 2 && section_ != nullptr ? static_cast<int>(section_ - Sections().data()) : -1;
  }
  // A record read whole by a quick path, every field already checked.
  template <class Entity>
  void CheckedRecord(const Entity& e, std::string_view name) {
    ++index_;
    out_.Record(e, name);
  }

  bool null() override { return Scalar(json::value_t::null); }
  bool boolean(bool b) override {
    value_.boolean = b;
    return Scalar(json::value_t::boolean);
  }
  bool number_integer(number_integer_t n) override {
    value_.integer = n;
    return Scalar(json::value_t::number_integer);
  }
  bool number_unsigned(number_unsigned_t n) override {
    value_.unsignedInteger = n;
    return Scalar(json::value_t::number_unsigned);
  }
  bool number_float(number_float_t d, const string_t& text) override {
    value_.real = d;
    value_.text = text;
    return Scalar(json::value_t::number_float);
  }
  bool string(string_t& s) override {
    value_.text.swap(s);
    return Scalar(json::value_t::string);
  }
  bool binary(binary_t&) override { return Scalar(json::value_t::binary); }

  bool start_object(std::size_t) override {
    switch (depth_++) {
      case 0: return true;
      case 1: return Fail(std::string(section_->name) + ": expected an array, got an object");
      case 2:
        ++index_;
        seenFields_ = 0;
        for (Value& v : record_) v.type = json::value_t::discarded;
        return true;
      default: return Fail(FieldPath(field_->key) + ": expected " + Expected(field_->kind) + ", got an object");
    }
  }
  bool end_object() override {
    --depth_;
    if (depth_ == 2) return Take();
    return true;
  }
  bool start_array(std::size_t) override {
    switch (depth_++) {
      case 0: return Fail("top level: expected an object with tiles, sectors and things, got an array");
      case 1: out_.BeginSection(static_cast<int>(section_ - Sections().data())); return true;
      case 2: ++index_; return Fail(RecordPath() + ": expected an object, got an array");
      default: return Fail(FieldPath(field_->key) + ": expected " + Expected(field_->kind) + ", got an array");
    }
  }
  bool end_array() override {
    if (--depth_ == 1) out_.EndSection();
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1) {
      section_ = FindSection(key);
      if (!section_) return Fail(ShownKey(key) + ": unknown field (expected tiles, sectors or things)");
      const size_t which = static_cast<size_t>(section_ - Sections().data());
      if (seenSections_[which]) return Fail(std::string(section_->name) + ": appears twice");
      seenSections_[which] = true;
      index_ = -1;
      return true;
    }
    field_ = FindField(key);
    if (!field_) return Fail(RecordPath() + "." + ShownKey(key) + ": unknown field" + KnownFields());
    const uint32_t bit = 1u << (field_ - section_->fields.data());
    if (seenFields_ & bit) return Fail(RecordPath() + "." + key + ": appears twice");
    seenFields_ |= bit;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (!problem_) problem_ = WithoutExceptionTag(e.what());
    return false;
  }

 private:
  bool Fail(std::string message) {
    problem_ = std::move(message);
    return false;
  }

  bool Scalar(json::value_t type) {
    value_.type = type;
    switch (depth_) {
      case 0: return Fail("top level: expected an object with tiles, sectors and things, got " + std::string(TypeName(type)));
      case 1: return Fail(std::string(section_->name) + ": expected an array, got " + TypeName(type));
      case 2: ++index_; return Fail(RecordPath() + ": expected an object, got " + TypeName(type));
      case 3: std::swap(record_[static_cast<size_t>(field_ - section_->fields.data())], value_); return true;
      default: return true;  // only inside a value already refused
    }
  }

  const Section* FindSection(const std::string& name) const {
    for (const Section& s : Sections())
      if (name == s.name) return &s;
    return nullptr;
  }
  // Fields usually come in the order the JSON form writes them, so the one
  // after the last found is tried first.
  const Field* FindField(const std::string& key) const {
    const std::vector<Field>& fields = section_->fields;
    if (field_ != nullptr && field_ >= fields.data() && field_ + 1 < fields.data() + fields.size() &&
        key == field_[1].key)
      return field_ + 1;
    for (const Field& f : fields)
      if (key == f.key) return &f;
    return nullptr;
  }
  const Value* Given(size_t field) const {
    return record_[field].type == json::value_t::discarded ? nullptr : &record_[field];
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

  // A whole number within [low, high], or a message.
  std::optional<int64_t> Integer(size_t field, int64_t low, int64_t high, const char* rangeText) {
    const Value& value = record_[field];
    const char* key = section_->fields[field].key;
    if (!value.IsNumber()) {
      Fail(FieldPath(key) + ": expected " + (high == 255 ? "a whole number from 0 to 255" : "a whole number") +
           ", got " + TypeName(value.type));
      return std::nullopt;
    }
    const auto n = WholeNumber(value);
    if (!n) {
      // As written: the nearest double may be a whole number.
      Fail(FieldPath(key) + ": " + Value::Cut(value.text) + " is not a whole number");
      return std::nullopt;
    }
    if (*n < low || *n > high) {
      Fail(FieldPath(key) + ": " + value.Shown() + rangeText);
      return std::nullopt;
    }
    return n;
  }

  // Checks one record's fields, in a fixed order, and writes its line.
  bool Take() {
    for (size_t i = 0; i < section_->fields.size(); ++i)
      if (section_->fields[i].required && !Given(i)) return Fail(RecordPath() + ": missing " + section_->fields[i].key);
    if (!Name()) return false;
    if (const Value* index = Given(section_->textureIndex); index && index->type != json::value_t::null)
      if (!Integer(section_->textureIndex, 0, INT32_MAX, " is not a texture index")) return false;
    switch (static_cast<MapSection>(section_ - Sections().data())) {
      case kTileSection: return Record<TTile>();
      case kSectorSection: return Record<TSector>();
      case kThingSection: return Record<TThing>();
    }
    return false;
  }

  // The JSON fields are the schema's read rows in order: row i's position
  // among them is the number of read rows before it.
  template <class Entity>
  static constexpr size_t JsonPosition(size_t row) {
    size_t position = 0;
    for (size_t k = 0; k < row; ++k) position += RecordSchema<Entity>::kFields[k].IsRead() ? 1 : 0;
    return position;
  }

  template <class Entity>
  bool Record() {
    Entity entity;
    bool ok = true;
    ForEachField<Entity>([&](auto i) {
      constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
      constexpr size_t field = JsonPosition<Entity>(i);
      if (!ok) return;
      std::optional<int64_t> n;
      if constexpr (row.kind == FieldKind::kInt) {
        n = Integer(field, INT32_MIN, INT32_MAX, " is outside -2147483648..2147483647");
        ok = n.has_value();
      } else if constexpr (row.kind == FieldKind::kByte) {
        n = Integer(field, 0, 255, " is not a byte");
        ok = n.has_value();
      }
      if (n) row.set(entity, static_cast<int32_t>(*n));
    });
    if (ok) out_.Record(entity, name_);
    return ok;
  }

  // The name to write: textureBytes when present, else texture.
  bool Name() {
    const Value& text = record_[section_->texture];
    if (text.type != json::value_t::string)
      return Fail(FieldPath("texture") + ": expected a string, got " + TypeName(text.type));
    const char* key = "texture";
    if (const Value* hex = Given(section_->textureBytes)) {
      key = "textureBytes";
      if (hex->type != json::value_t::string) return Fail(FieldPath(key) + ": expected a string, got " + TypeName(hex->type));
      const auto bytes = HexBytes(hex->text);
      if (!bytes) return Fail(FieldPath(key) + ": " + hex->Shown() + " is not pairs of hex digits");
      name_ = *bytes;
    } else {
      name_ = text.text;
    }
    if (const char* problem = NameProblem(name_)) {
      Value shown;
      shown.type = json::value_t::string;
      shown.text = name_;
      return Fail(FieldPath(key) + ": " + shown.Shown() + " " + problem);
    }
    return true;
  }

  MapFileBuilder& out_;
  std::optional<std::string> problem_;
  int depth_ = 0;
  const Section* section_ = nullptr;
  const Field* field_ = nullptr;
  long long index_ = -1;
  uint32_t seenFields_ = 0;
  std::array<bool, kMapSections> seenSections_{};
  std::array<Value, kMostJsonFields> record_{};
  Value value_;
  std::string name_;
};

// A plain tokenizer for the JSON the converter itself writes and most
// scripts do: structure, integers, the three literals and strings of
// printable ASCII without escapes. It drives the same checks as the full
// parser and accepts only text the full parser accepts alike; on anything
// else (an escape, a byte past ASCII, a fraction or exponent, a very long
// integer, any syntax error) it gives up, and the full parser reads the text
// from the start.
class PlainJson {
 public:
  PlainJson(std::string_view text, MapJsonReader& reader)
      : p_(text.data()), end_(text.data() + text.size()), reader_(reader) {}

  // True when the whole text was read and every check passed.
  bool Read() {
    if (!Value()) return false;
    Space();
    return p_ == end_;
  }

 private:
  void Space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Take(char c) {
    Space();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool Value() {
    Space();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '{': return Object();
      case '[': return Array();
      case '"': return String(text_) && reader_.string(text_);
      case 'n': return Word("null") && reader_.null();
      case 't': return Word("true") && reader_.boolean(true);
      case 'f': return Word("false") && reader_.boolean(false);
      default: return Integer();
    }
  }
  bool Word(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  bool Object() {
    ++p_;
    if (!reader_.start_object(static_cast<size_t>(-1))) return false;
    if (Take('}')) return reader_.end_object();
    do {
      Space();
      if (p_ >= end_ || *p_ != '"' || !String(key_) || !reader_.key(key_) || !Take(':') || !Value()) return false;
    } while (Take(','));
    return Take('}') && reader_.end_object();
  }
  bool Array() {
    ++p_;
    if (!reader_.start_array(static_cast<size_t>(-1))) return false;
    if (Take(']')) return reader_.end_array();
    const int section = reader_.RecordSection();
    do {
      Space();
      if (section >= 0 && p_ < end_ && *p_ == '{' && QuickRecord(section)) continue;
      if (!Value()) return false;
    } while (Take(','));
    return Take(']') && reader_.end_array();
  }

  // A record as the converter writes it: the schema's fields in order, with
  // textureIndex (a number or null) after the name if at all, every value
  // plain and within its range, a name the map file can hold (no comma; no
  // line break, as it has no escape). Read straight into the record, without
  // the parser's events; false, having read nothing, for any other record,
  // which the events then read and word.
  bool QuickRecord(int section) {
    switch (section) {
      case kTileSection: return QuickRecord<TTile>();
      case kSectorSection: return QuickRecord<TSector>();
      case kThingSection: return QuickRecord<TThing>();
    }
    return false;
  }
  template <class Entity>
  bool QuickRecord() {
    const char* p = p_ + 1;
    Entity entity;
    std::string_view name;
    bool ok = true, first = true;
    ForEachField<Entity>([&](auto i) {
      constexpr const FieldRow<Entity>& row = RecordSchema<Entity>::kFields[i];
      if constexpr (row.IsRead()) {
        constexpr std::string_view label = row.label;
        if (!ok) return;
        // The key as the converter writes it is one comparison; any other
        // spacing is read token by token.
        static constexpr KeyText kKey = KeyOf<Entity, i, true>();
        if (end_ - p >= static_cast<std::ptrdiff_t>(kKey.size) && SameBytes<kKey.size>(p, kKey.text.data())) {
          p += kKey.size;
        } else {
          if (!first) ok = Skip(p, ',');
          ok = ok && QuickKey(p, label);
        }
        first = false;
        if (!ok) return;
        if constexpr (row.kind == FieldKind::kName) {
          ok = QuickName(p, name) && QuickIndex(p);
        } else {
          constexpr int64_t kLow = row.kind == FieldKind::kByte ? 0 : INT32_MIN;
          constexpr int64_t kHigh = row.kind == FieldKind::kByte ? 255 : INT32_MAX;
          int64_t n;
          ok = QuickInteger(p, n) && n >= kLow && n <= kHigh;
          if (ok) row.set(entity, static_cast<int32_t>(n));
        }
      }
    });
    if (!ok || !Skip(p, '}')) return false;
    p_ = p;
    reader_.CheckedRecord(entity, name);
    return true;
  }
  // Whether the N bytes at a and b agree, in word loads (GCC calls memcmp
  // for this even at a constant size).
  template <size_t N>
  [[gnu::always_inline]] static bool SameBytes(const char* a, const char* b) {
    if constexpr (N >= 8) {
      uint64_t differ = 0;
      for (size_t at = 0; at < N; at += 8) {
        const size_t from = at + 8 <= N ? at : N - 8;  // the last word may overlap the one before
        uint64_t x, y;
        std::memcpy(&x, a + from, 8);
        std::memcpy(&y, b + from, 8);
        differ |= x ^ y;
      }
      return differ == 0;
    } else if constexpr (N >= 4) {
      uint32_t x0, y0, x1, y1;
      std::memcpy(&x0, a, 4);
      std::memcpy(&y0, b, 4);
      std::memcpy(&x1, a + N - 4, 4);
      std::memcpy(&y1, b + N - 4, 4);
      return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    } else {
      for (size_t i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
      return true;
    }
  }
  // White space, then `c`.
  [[gnu::always_inline]] bool Skip(const char*& p, char c) const {
    while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    if (p >= end_ || *p != c) return false;
    ++p;
    return true;
  }
  // "label" and its colon; inlined, so that the label's length is a constant.
  [[gnu::always_inline]] bool QuickKey(const char*& p, std::string_view label) const {
    if (!Skip(p, '"') || static_cast<size_t>(end_ - p) <= label.size() || p[label.size()] != '"') return false;
    for (size_t i = 0; i < label.size(); ++i)  // mostly a mismatch at the first byte, when looking for textureIndex
      if (p[i] != label[i]) return false;
    p += label.size() + 1;
    return Skip(p, ':');
  }
  // A string of printable ASCII without escapes or commas.
  bool QuickName(const char*& p, std::string_view& name) const {
    if (!Skip(p, '"')) return false;
    const char* start = p;
    for (; p < end_ && *p != '"'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c >= 0x7f || c == '\\' || c == ',') return false;
    }
    if (p >= end_) return false;
    name = std::string_view(start, static_cast<size_t>(p - start));
    ++p;
    return true;
  }
  // An optional "textureIndex" after the name: null or a texture index.
  bool QuickIndex(const char*& p) const {
    const char* after = p;
    if (!Skip(after, ',') || !QuickKey(after, "textureIndex")) return true;  // not there: read on from the name
    p = after;
    while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    if (static_cast<size_t>(end_ - p) >= 4 && std::memcmp(p, "null", 4) == 0) {
      p += 4;
      return true;
    }
    int64_t n;
    return QuickInteger(p, n) && n >= 0 && n <= INT32_MAX;
  }
  // An integer of at most ten digits without a leading zero, fraction or exponent.
  [[gnu::always_inline]] bool QuickInteger(const char*& p, int64_t& n) const {
    while (p < end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    const bool negative = p < end_ && *p == '-';
    if (negative) ++p;
    const char* digits = p;
    uint64_t value = 0;
    for (; p < end_ && p - digits <= 10; ++p) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    const size_t count = static_cast<size_t>(p - digits);
    if (count == 0 || count > 10 || (count > 1 && *digits == '0')) return false;
    if (p < end_ && (*p == '.' || *p == 'e' || *p == 'E')) return false;
    n = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
  }
  bool String(std::string& out) {
    const char* start = ++p_;
    while (p_ < end_ && *p_ != '"') {
      const auto c = static_cast<unsigned char>(*p_);
      if (c < 0x20 || c >= 0x7f || c == '\\') return false;
      ++p_;
    }
    if (p_ >= end_) return false;
    out.assign(start, p_++);
    return true;
  }
  bool Integer() {
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* digits = p_;
    uint64_t value = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') value = value * 10 + static_cast<uint64_t>(*p_++ - '0');
    const size_t count = static_cast<size_t>(p_ - digits);
    // No digits, a leading zero, more than 18 digits, or more to the number.
    if (count == 0 || count > 18 || (count > 1 && *digits == '0')) return false;
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    return negative ? reader_.number_integer(-static_cast<int64_t>(value)) : reader_.number_unsigned(value);
  }

  const char* p_;
  const char* end_;
  MapJsonReader& reader_;
  std::string key_, text_;
};

}  // namespace

namespace {

// The parser takes a NUL byte for the end of the text; JSON text holds none
// (in a string it is written \u0000), so one is refused before parsing.
std::optional<std::string> NulByteProblem(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (!nul) return std::nullopt;
  const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  const std::string_view before = text.substr(0, at);
  const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) +
         ": a NUL byte, which JSON text cannot hold";
}

std::optional<std::string> FullParse(std::string_view text, std::string& mapBytes) {
  MapFileBuilder builder(mapBytes);
  MapJsonReader reader(builder);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &reader);
  if (reader.problem()) return reader.problem();
  if (!parsed) return std::string("the JSON text could not be read");
  builder.Finish();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> JsonToMapFile(std::string_view text, std::string& mapBytes) {
  // A map file is shorter than its JSON but for a few numbers written short
  // ("1e9"); room reserved and never used costs no memory.
  mapBytes.reserve(text.size() + 256);
  // The plain tokenizer takes no NUL byte anywhere (strings, keys, numbers,
  // literals and white space all refuse it), so text it accepts has none:
  // the search for one waits for the full parser.
  {
    MapFileBuilder builder(mapBytes);
    MapJsonReader reader(builder);
    if (PlainJson(text, reader).Read() && !reader.problem()) {
      builder.Finish();
      return std::nullopt;
    }
  }
  if (auto problem = NulByteProblem(text)) return problem;
  return FullParse(text, mapBytes);
}

std::optional<std::string> JsonToMapFileByFullParser(std::string_view text, std::string& mapBytes) {
  if (auto problem = NulByteProblem(text)) return problem;
  return FullParse(text, mapBytes);
}

std::optional<std::string> ReadMapJson(std::string_view text, MapContent& map, Catalogue& names) {
  map.Clear();
  names.Clear();
  std::string bytes;
  if (auto problem = JsonToMapFile(text, bytes)) return problem;
  // Read against no textures, every name is kept as written, first use first.
  ReadMapBytes(map, Catalogue(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  names.textureNames = map.unresolvedNames;
  names.BuildLookup();
  return std::nullopt;
}

}  // namespace kelmar
