// The map file's grammar, shared by the map reader and kelmar-check so the two
// cannot read a file differently: lines, the section walk, record fields and
// the number rule. Which fields a record has is the record schema's
// (record_schema.h).
#pragma once
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kelmar {

// ---------------------------------------------------------------- numbers --

// What the number rule makes of a field: optional whitespace, a sign, then
// %binary, $hex or decimal digits; reading stops at the first other byte.
struct NumberScan {
  int32_t value = 0;      // what the editor stores: the digits wrapped to 32 bits, 0 without digits
  size_t digits = 0;      // digits read
  bool trailing = false;  // bytes other than spaces and tabs after the digits
  bool overflow = false;  // beyond 32 bits: past Int for decimal, past 32 bits for $ and %
};

inline bool IsNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Digit value of `c` in `base` (2, 10 or 16), or -1.
inline int DigitValue(char c, uint32_t base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && static_cast<uint32_t>(v) < base ? v : -1;
}

// Inline so that the reader, which wants the value alone, pays for nothing else.
inline NumberScan ScanNumber(std::string_view text) {
  NumberScan scan;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsNumberSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t base = 10;
  if (i < n && text[i] == '%') {
    base = 2;
    ++i;
  } else if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; the
  // magnitude saturates well above 32 bits, where its exact size stops mattering.
  uint32_t value = 0;
  uint64_t magnitude = 0;
  const size_t first = i;
  for (; i < n; ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    value = value * base + static_cast<uint32_t>(digit);
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    if (magnitude > (uint64_t{1} << 40)) magnitude = uint64_t{1} << 40;
  }
  scan.digits = i - first;
  for (; i < n; ++i)
    if (text[i] != ' ' && text[i] != '\t') {
      scan.trailing = true;
      break;
    }
  // Decimal is a signed Int; $ and % spell out the 32 bits themselves.
  const uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  scan.overflow = magnitude > limit;
  scan.value = static_cast<int32_t>(negative ? 0u - value : value);
  return scan;
}

// The value alone: 32-bit wrapping, anything unreadable gives 0. Nearly
// every field the editor wrote is plain decimal digits, maybe after a '-';
// those are read here in one loop, everything else by the full rule.
inline int32_t ParseNumber(std::string_view text) {
  const size_t n = text.size();
  const size_t first = n > 0 && text[0] == '-' ? 1 : 0;
  if (first < n) {
    uint32_t value = 0;
    size_t i = first;
    for (; i < n; ++i) {
      const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) - '0';
      if (digit > 9) break;
      value = value * 10 + digit;
    }
    if (i == n) return static_cast<int32_t>(first ? 0u - value : value);
  }
  return ScanNumber(text).value;
}

// A byte field keeps the low 8 bits of its number.
inline uint8_t ByteOf(int32_t value) { return static_cast<uint8_t>(value); }

// ------------------------------------------------------------------ lines --

// Reads lines the map file way: a line ends at LF, NUL or the end of the
// data; CR bytes are dropped; past the end every line is empty.
class MapLineReader {
 public:
  MapLineReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next line (valid until the next call). Inline: a map of a million
  // records calls it a million times.
  std::string_view Next() {
    if (lineNumber_ < INT_MAX) ++lineNumber_;
    if (pos_ >= size_) {
      // Past the end every line is empty, at no cost.
      ended_ = true;
      return {};
    }
    const char* start = reinterpret_cast<const char*>(data_) + pos_;
    const char* end = reinterpret_cast<const char*>(data_) + size_;
    const char* p = SkipToControl(start, end);
    const size_t length = static_cast<size_t>(p - start);
    // The usual endings, LF and CR LF, end the line here without a copy.
    if (p < end && *p == '\n') {
      pos_ += length + 1;
      return std::string_view(start, length);
    }
    if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') {
      pos_ += length + 2;
      return std::string_view(start, length);
    }
    return Rest(start, p, end);
  }
  bool AtEnd() const { return pos_ >= size_ && ended_; }
  int lineNumber() const { return lineNumber_; }  // 1-based number of the line last returned
  size_t RemainingBytes() const { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  // The first byte below 14 from `p` on, or `end`: LF, NUL and CR are all
  // below 14, and record bytes hardly ever are, so eight bytes at a time are
  // skipped while none of them is.
  static const char* SkipToControl(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
      while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // The lowest flagged byte is the first below 14 (higher flags may be
        // borrows from it).
        const uint64_t below14 = (word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL;
        if (below14 != 0) return p + std::countr_zero(below14) / 8;
        p += 8;
      }
    }
    while (p < end && static_cast<unsigned char>(*p) >= 14) ++p;
    return p;
  }
  // The line from `start`, whose first byte below 14 is at `p`, for every
  // ending but a plain LF or CR LF: NUL, a lone CR, a CR inside the line, a
  // tab or other control byte on the way, the end of the data.
  std::string_view Rest(const char* start, const char* p, const char* end);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ended_ = false;
  int lineNumber_ = 0;
  std::string line_;
};

// --------------------------------------------------------------- sections --

enum MapSection : int { kTileSection = 0, kSectorSection = 1, kThingSection = 2 };
constexpr int kMapSections = 3;

// Stores the first `maxFields` comma-separated fields of `line` in `out` and
// returns how many it stored: fewer than maxFields only when the line has
// fewer fields. An empty line is one empty field.
inline size_t CutFields(std::string_view line, std::string_view* out, size_t maxFields) {
  // A plain loop: record fields are a few bytes, too short for memchr to pay.
  size_t count = 0;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ',') continue;
    out[count++] = line.substr(start, i - start);
    start = i + 1;
    if (count == maxFields) return count;
  }
  out[count++] = line.substr(start);
  return count;
}

// The fields of one record line, read left to right in one pass: the same
// fields CutFields cuts (a field past the line's last is empty text) and the
// same values ParseNumber gives them. A plain decimal field is read as it is
// cut; any other goes through ParseNumber.
class RecordFields {
 public:
  explicit RecordFields(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  // The next field's text.
  std::string_view Text() {
    if (done_) return {};
    const Field field = Cut(at_, end_);
    at_ = field.next;
    done_ = field.last;
    return field.text;
  }

  // The next field's number.
  [[gnu::always_inline]] int32_t Number() {
    if (!done_) {
      const char* p = at_;
      const bool negative = p < end_ && *p == '-';
      if (negative) ++p;
      const char* digits = p;
      uint32_t value = 0;
      for (; p < end_; ++p) {
        const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(*p)) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;
      }
      if (p != digits && (p == end_ || *p == ',')) {
        if (p < end_)
          at_ = p + 1;
        else
          done_ = true;
        return static_cast<int32_t>(negative ? 0u - value : value);
      }
    }
    if (done_) return 0;
    const Field field = Cut(at_, end_);
    at_ = field.next;
    done_ = field.last;
    return OtherNumber(field.text);
  }

 private:
  struct Field {
    std::string_view text;
    const char* next;  // where the following field starts
    bool last;
  };
  // The field from `at` to the next comma or `end`. Plain values in and out:
  // handing over the reader itself would keep its position in memory instead
  // of a register for every field.
  static Field Cut(const char* at, const char* end) {
    const char* start = at;
    while (at < end && *at != ',') ++at;
    const std::string_view text(start, static_cast<size_t>(at - start));
    return at < end ? Field{text, at + 1, false} : Field{text, at, true};
  }
  // Anything but plain decimal: rare, so kept out of the inlined path.
  [[gnu::noinline]] static int32_t OtherNumber(std::string_view text) { return ParseNumber(text); }

  const char* at_;
  const char* end_;
  bool done_ = false;  // the last field has been read
};

// The editor's walk over the sections: per section a header line that is
// never looked at, a count line, then up to `count` record lines, where no
// line past the end of the data counts as a record.
class MapSectionWalk {
 public:
  struct Line {
    std::string_view text;
    int number = 0;        // 1-based line number
    bool pastEnd = false;  // the data had run out: not a line of the file
  };

  MapSectionWalk(const uint8_t* data, size_t size) : lines_(data, size) {}

  // The next section's header line.
  Line Header() { return Take(); }
  // The section's count line; count() is then its value.
  Line Count() {
    const Line line = Take();
    count_ = ParseNumber(line.text);
    taken_ = 0;
    endedEarly_ = false;
    return line;
  }
  int32_t count() const { return count_; }
  // The next record line of the section, empty lines included; false once
  // `count` lines are taken or the data has run out. When it ran out before
  // `count` records, endedEarly() is set and `line` is the line past the end.
  bool Record(Line& line) {
    if (taken_ >= count_ || lines_.AtEnd()) return false;
    const bool taken = RecordText(line.text);
    line.number = lines_.lineNumber();
    line.pastEnd = !taken;
    return taken;
  }
  // The same walk for a reader that wants the text alone: the map reader,
  // for which copying a whole Line through memory cost a tenth of the load.
  bool RecordText(std::string_view& text) {
    if (taken_ >= count_ || lines_.AtEnd()) return false;
    text = lines_.Next();
    if (lines_.AtEnd()) {
      endedEarly_ = true;
      return false;
    }
    ++taken_;
    return true;
  }
  int32_t recordsTaken() const { return taken_; }
  bool endedEarly() const { return endedEarly_; }
  size_t RemainingBytes() const { return lines_.RemainingBytes(); }
  // The lines after the walk, and a copy of the position for looking ahead.
  MapLineReader& lines() { return lines_; }
  const MapLineReader& lines() const { return lines_; }

 private:
  Line Take() {
    Line line;
    line.text = lines_.Next();
    line.number = lines_.lineNumber();
    line.pastEnd = lines_.AtEnd();
    return line;
  }

  MapLineReader lines_;
  int32_t count_ = 0;
  int32_t taken_ = 0;
  bool endedEarly_ = false;
};

}  // namespace kelmar
