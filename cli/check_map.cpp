/*
 * Checks one map file by walking its three sections in order with the reader's own section walk:
 * each section's header and count line, then each record, cut into fields the way the reader cuts
 * them and checked by section for numbers, grid, overlaps and textures. MapChecker holds the state
 * the sections share: the previous section's count for later messages, the cells already taken,
 * the names already reported as ambiguous, and muted_. Once a break in the layout is reported,
 * muted_ silences every later finding, while records are still counted and passed to the record
 * sink. CheckTextureNames separately reports the texture folder's files whose names a map cannot
 * store.
 */
#include "cli/check_map.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/texture_names.h"
#include "map/map_grammar.h"
#include "map/record_schema.h"
#include "platform/path_text.h"

namespace kelmar {

namespace {

using std::to_string;

// The words a finding uses for each section; the layout is the schema's.
struct Kind {
  const char* noun;  // one entity
  const char* plural;
};

constexpr int kTiles = kTileSection;
constexpr int kSectors = kSectorSection;
constexpr int kThings = kThingSection;
// Indexed by section number (kKinds[k] for k from kTiles to kThings), so the entries must follow
// the section order.
constexpr Kind kKinds[] = {{"tile", kSectionSchemas[kTiles].plural},
                           {"sector", kSectionSchemas[kSectors].plural},
                           {"thing", kSectionSchemas[kThings].plural}};

// Field positions by label.
constexpr size_t kTileX = FieldAt<TTile>("x"), kTileY = FieldAt<TTile>("y");
constexpr size_t kTileOrientation = FieldAt<TTile>("orientation");
constexpr size_t kTileFlag = FieldAt<TTile>("flag"), kTileId = FieldAt<TTile>("id");
constexpr size_t kSectorX = FieldAt<TSector>("x"), kSectorY = FieldAt<TSector>("y");
constexpr size_t kSectorX1 = FieldAt<TSector>("x1"), kSectorY1 = FieldAt<TSector>("y1");
constexpr size_t kSectorClass = FieldAt<TSector>("class");
constexpr size_t kThingX = FieldAt<TThing>("x"), kThingY = FieldAt<TThing>("y");
constexpr size_t kThingFlag = FieldAt<TThing>("flag"), kThingAngle = FieldAt<TThing>("angle");
// More fields than any record has; the rest of a line is only counted.
constexpr size_t kFieldsLooked = kMostFields + 1;

// Only `a` is upper-cased, so `b` must already be upper case: "tiles" matches "TILES", but nothing
// matches a `b` with lower-case letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// The section a header-like line names, whatever its letter case, or -1.
int HeaderKind(std::string_view line) {
  // Returns the first section whose header matches, trying tiles, then sectors, then things.
  for (int k = kTiles; k <= kThings; ++k)
    if (EqualsIgnoringCase(line, kSectionSchemas[k].header)) return k;
  return -1;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Whether the number rule reads the whole field as written: digits, and
// nothing but spaces or tabs after them.
bool Plain(const NumberScan& scan) { return scan.digits > 0 && !scan.trailing; }

// The part of `line` from field `first` to field `last`, commas included.
std::string_view FieldSpan(std::string_view line, size_t first, size_t last) {
  // Skips `first` commas to find where field `first` starts.
  size_t start = 0;
  for (size_t k = 0; k < first; ++k) start = line.find(',', start) + 1;
  size_t end = start;
  // Stops at the comma after field `last`, leaving it out. For "a,b,c,d" with first 1 and last 2:
  // start is 2, end is 5, giving "b,c". If no comma follows `last`, end is npos and the span runs
  // to the end of the line.
  for (size_t k = first; k <= last; ++k) {
    end = line.find(',', end);
    if (end == std::string_view::npos || k == last) break;
    ++end;
  }
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The cell holding world point (x, y), as one key.
uint64_t CellKey(int32_t x, int32_t y) {
  // Arithmetic shifts: floor division by 16, so -1 is in cell -1.
  return (static_cast<uint64_t>(static_cast<uint32_t>(x >> 4)) << 32) | static_cast<uint32_t>(y >> 4);
}

std::string Point(int64_t x, int64_t y) { return "(" + to_string(x) + "," + to_string(y) + ")"; }

// "no sectors or things": what the editor loads nothing of from section k on.
std::string NothingFrom(int k) {
  // Joins the plurals from section k on with ", " and puts " or " before the last one: from tiles
  // this gives "no tiles, sectors or things".
  std::string out = "no ";
  for (int i = k; i <= kThings; ++i) {
    if (i > k) out += i == kThings ? " or " : ", ";
    out += kKinds[i].plural;
  }
  return out;
}

// CheckMapBytes builds one checker per file and runs it there once. The walk is consumed and the
// findings state builds up as the sections are read.
class MapChecker {
 public:
  // Holds references to `file`, `report` and `records`, so those objects must outlive the checker.
  // CheckMapBytes meets this by running a temporary checker at once.
  MapChecker(const std::string& file, const uint8_t* data, size_t size, const TextureNames* textures,
             const FindingSink& report, const RecordSink& records)
      : file_(file), walk_(data, size), textures_(textures), report_(report), records_(records) {}

  // Sections are read in file order, because the walk only moves forward. Lines after the things
  // are looked at last.
  MapRecordCounts Run() {
    for (int k = kTiles; k <= kThings; ++k) Section(k);
    Trailing();
    return counts_;
  }

 private:
  // Once kMaxFindingsPerFile findings have gone out, the next finding is replaced by a single
  // too-many-findings and everything after it is muted. At most 1000 findings plus that one reach
  // the sink.
  void Report(int line, const char* code, std::string message) {
    if (muted_) return;
    if (reported_ == kMaxFindingsPerFile) {
      report_({file_, line, "too-many-findings",
               "more than " + to_string(kMaxFindingsPerFile) + " findings: the rest of the file is not reported"});
      muted_ = true;
      return;
    }
    ++reported_;
    report_({file_, line, code, std::move(message)});
  }
  // The layout is broken here: later lines load shifted, so they are not
  // reported one by one.
  void Break(int line, const char* code, std::string message) {
    // Reports first, then mutes, so the breaking finding itself still goes out unless the file was
    // already muted.
    Report(line, code, std::move(message));
    muted_ = true;
  }

  // One section through the reader's walk; an empty line makes no entity.
  void Section(int k) {
    const Kind& kind = kKinds[k];
    // The header and count are read even when muted, because the walk must pass them to reach the
    // records.
    const MapSectionWalk::Line header = walk_.Header();
    if (header.pastEnd)
      EndsBefore(k, header.number, "section");
    else if (!muted_)
      CheckHeader(k, header.text, header.number);

    const MapSectionWalk::Line countLine = walk_.Count();
    if (countLine.pastEnd)
      EndsBefore(k, countLine.number, "count");
    else if (!muted_)
      CheckCount(k, countLine.text, countLine.number);
    // The count as the walk took it from the count line, even if that line was misread. This is
    // how many record lines the walk takes.
    const int32_t count = walk_.count();

    // Points at this section's entry in counts_. Entities are counted even when muted, because the
    // counts say what the editor creates.
    size_t* created = k == kTiles ? &counts_.tiles : k == kSectors ? &counts_.sectors : &counts_.things;
    MapSectionWalk::Line line;
    while (walk_.Record(line)) {
      // Zero-based index of the record just taken; messages show it as i + 1.
      const int32_t i = walk_.recordsTaken() - 1;
      // An empty line still uses up one of the counted record slots.
      if (line.text.empty()) {
        Report(line.number, "field-count",
               "empty line read as " + std::string(kind.noun) + " record " + to_string(i + 1) + " of " +
                   to_string(count) + ": the editor creates no " + kind.noun + " from it");
        continue;
      }
      ++*created;
      Record r = Cut(k, line.text, line.number);
      // Sent before the muted check, so the record sink gets every entity-making record.
      if (records_) records_(Loaded(r));
      if (muted_) continue;
      // A line without a comma can't be a record here. Record slots running into such a line mean
      // the count is larger than the records.
      if (line.text.find(',') == std::string_view::npos)
        NotARecord(k, line.text, line.number, i, count, countLine.number);
      else
        CheckRecord(r, line.text);
    }
    // line.number is the last line the walk gave, so the finding points to where the file stopped.
    if (walk_.endedEarly())
      Break(line.number, "truncated",
            "the file ends after " + to_string(walk_.recordsTaken()) + " of the " + to_string(count) + " " +
                kind.noun + " records announced on line " + to_string(countLine.number));
    // Kept for the next section's header messages and for Trailing.
    lastCount_ = count;
    lastCountLine_ = countLine.number;
  }

  void EndsBefore(int k, int line, const char* part) {
    // No TILES header at all means nothing at all was read.
    if (k == kTiles && std::string_view(part) == "section") {
      Break(line, "truncated", "the file is empty: the editor loads an empty map");
      return;
    }
    Break(line, "truncated",
          "the file ends before the " + std::string(kSectionSchemas[k].header) + " " + part + ": the editor loads " +
              NothingFrom(k));
  }

  // An exact match passes. A header of another section, or a record line, breaks the layout.
  // Anything else, such as "tiles" in place of TILES, is only reported, so checking goes on.
  void CheckHeader(int k, std::string_view text, int line) {
    const SectionSchema& kind = kSectionSchemas[k];
    if (text == kind.header) return;
    const int named = HeaderKind(text);
    if (named >= 0 && named != k) {
      Break(line, "missing-section",
            "expected the " + std::string(kind.header) + " header, found " + QuoteName(text) +
                ": the editor reads the " + kKinds[named].plural + " as " + kKinds[k].plural);
      return;
    }
    // A record where a later header belongs means the previous count was too small.
    if (named < 0 && text.find(',') != std::string_view::npos) {
      if (k == kTiles) {
        Break(line, "missing-section",
              "expected the TILES header, found a record: the editor takes this line as the header and the "
              "next one as the tile count");
        return;
      }
      std::string message = "expected the " + std::string(kind.header) + " header, found a record: the " +
                            kSectionSchemas[k - 1].header + " count on line " + to_string(lastCountLine_) + " says " +
                            to_string(lastCount_);
      if (const int at = FindLaterLine(kind.header); at > 0)
        message += ", but " + to_string(at - lastCountLine_ - 1) + " records come before " + kind.header +
                   " on line " + to_string(at);
      else
        message += ", but more records follow";
      Break(line, "count-mismatch", std::move(message));
      return;
    }
    Report(line, "header-text",
           "expected the section header " + std::string(kind.header) + ", found " + QuoteName(text));
  }

  // The number of the first line after the current one that reads exactly
  // `text`, or 0.
  int FindLaterLine(std::string_view text) const {
    // A copy of the walk's reader, so reading ahead leaves the walk where it is.
    MapLineReader scan = walk_.lines();
    for (;;) {
      const std::string_view line = scan.Next();
      // Checked after Next, so a read that reaches the end yields no line to compare.
      if (scan.AtEnd()) return 0;
      if (line == text) return scan.lineNumber();
    }
  }

  // A comma means a record stands where the count should be, which breaks the layout. A bad or
  // overflowing number is only reported, because the walk still takes scan.value as the count.
  void CheckCount(int k, std::string_view text, int line) {
    const SectionSchema& kind = kSectionSchemas[k];
    const NumberScan scan = ScanNumber(text);
    const int32_t value = scan.value;
    if (text.find(',') != std::string_view::npos) {
      Break(line, "bad-count",
            "expected the " + std::string(kind.header) + " count, found a record: the editor reads the count as " +
                to_string(value));
      return;
    }
    // The not-a-number case is tested first, so text with trailing junk is reported as not a
    // number even if it also overflows.
    if (!Plain(scan))
      Report(line, "bad-count",
             std::string(kind.header) + " count " + QuoteName(text) + " is not a number: the editor reads " +
                 to_string(value));
    else if (scan.overflow)
      Report(line, "bad-count",
             std::string(kind.header) + " count " + QuoteName(text) + " does not fit in 32 bits: the editor reads " +
                 to_string(value));
  }

  // Finding a header where a record was expected shows that the count was larger than the records;
  // that and a line without fields both break the layout.
  void NotARecord(int k, std::string_view text, int line, int32_t index, int32_t count, int countLine) {
    const Kind& kind = kKinds[k];
    std::string message = "expected " + std::string(kind.noun) + " record " + to_string(index + 1) + " of " +
                          to_string(count) + " (count on line " + to_string(countLine) + "), found ";
    if (const int named = HeaderKind(text); named >= 0)
      message += "the " + std::string(kSectionSchemas[named].header) + " header: the count is larger than the records";
    else
      message += QuoteName(text) + ", which has no fields";
    Break(line, "count-mismatch", std::move(message));
  }

  // One record line, cut into fields as the reader cuts it.
  struct Record {
    int line = 0;
    int section = 0;
    const Kind* kind = nullptr;
    std::vector<std::string_view> fields;  // at most kFieldsLooked
    size_t fieldCount = 0;                 // all of them
    size_t usable = 0;                     // fields that hold what they should
  };

  static Record Cut(int k, std::string_view text, int line) {
    Record r;
    r.line = line;
    r.section = k;
    r.kind = &kKinds[k];
    // Commas plus one: "16,32,0" has 3 fields, and a line without commas has 1.
    r.fieldCount = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    std::string_view cut[kFieldsLooked];
    r.fields.assign(cut, cut + CutFields(text, cut, kFieldsLooked));
    r.usable = r.fields.size();
    return r;
  }

  // What the reader stores from the record: missing fields are empty text.
  static CheckedRecord Loaded(const Record& r) {
    const SectionSchema& layout = kSectionSchemas[r.section];
    CheckedRecord loaded;
    loaded.section = r.section;
    loaded.line = r.line;
    for (size_t i = 0; i < layout.fields; ++i) {
      const std::string_view text = i < r.fields.size() ? r.fields[i] : std::string_view();
      loaded.values[i] = LoadedValue(layout.field[i].kind, text);
      if (i == layout.nameField) loaded.name = text;
    }
    return loaded;
  }

  void CheckRecord(Record& r, std::string_view text) {
    const int k = r.section;
    const int line = r.line;
    const SectionSchema& kind = kSectionSchemas[k];
    bool nameShifted = false;
    // Only a line with more fields than the schema can hold a name that was split at its commas.
    if (textures_ != nullptr && r.fieldCount > kind.fields) {
      // A name saved with commas in it comes back as several fields.
      const std::string_view joined = FieldSpan(text, kind.nameField, kind.nameField + r.fieldCount - kind.fields);
      // The joined name counts as a texture when it is one, or when the folder skipped a file of
      // that name.
      if (textures_->Find(joined) >= 0 || textures_->Skipped(joined)) {
        nameShifted = true;
        r.usable = kind.nameField;
        std::string message = std::string(r.kind->noun) + " texture " + QuoteName(joined) +
                              " contains a comma: the editor cuts the name there and loads " +
                              QuoteName(r.fields[kind.nameField]);
        if (kind.nameField + 1 < kind.fields) message += ", with the later fields shifted";
        Report(line, "unsafe-texture-name", std::move(message));
      }
    }
    // The field count is not reported again when the comma in the name already explains the extra
    // fields.
    if (!nameShifted) {
      if (r.fieldCount < kind.minFields)
        Report(line, "field-count",
               std::string(r.kind->noun) + " record has " + to_string(r.fieldCount) + " field" +
                   (r.fieldCount == 1 ? "" : "s") + ", not " + to_string(kind.fields) +
                   ": the editor reads the missing ones as 0 and the empty texture name");
      else if (r.fieldCount > kind.fields)
        Report(line, "field-count",
               std::string(r.kind->noun) + " record has " + to_string(r.fieldCount) + " fields, not " +
                   to_string(kind.fields) + ": the editor ignores the last " + to_string(r.fieldCount - kind.fields));
    }

    // The section checks run even after a field-count finding, because misread fields are still
    // loaded.
    if (k == kTiles) CheckTile(r);
    if (k == kSectors) CheckSector(r);
    if (k == kThings) CheckThing(r);
    // Skipped when the name was shifted, since that was reported, or when the line has no name
    // field.
    if (textures_ != nullptr && !nameShifted && kind.nameField < r.fields.size())
      CheckTexture(line, r.kind->noun, r.fields[kind.nameField]);
  }

  // The value the reader takes from field `index` when the field holds a
  // number as written; nullopt when it is missing or misread, which is then
  // reported here with the value the editor keeps.
  std::optional<int32_t> Number(const Record& r, size_t index) {
    if (index >= r.usable) return std::nullopt;
    const FieldLabel& field = kSectionSchemas[r.section].field[index];
    const std::string_view text = r.fields[index];
    const NumberScan scan = ScanNumber(text);
    if (Plain(scan) && !scan.overflow) return scan.value;
    const std::string what = std::string(r.kind->noun) + " " + field.label + " " + QuoteName(text);
    if (field.kind == FieldKind::kByte) {
      const std::string kept = to_string(ByteOf(scan.value));
      if (Plain(scan))
        Report(r.line, "byte-range", what + " is outside 0..255: the editor keeps " + kept);
      else
        Report(r.line, "bad-number", what + " is not a number: the editor reads " + kept);
      return std::nullopt;
    }
    Report(r.line, "bad-number",
           what + (Plain(scan) ? " does not fit in 32 bits" : " is not a number") + ": the editor reads " +
               to_string(scan.value));
    return std::nullopt;
  }

  // Gets only values that Number read plainly and within 32 bits, so a value such as 300 is
  // reported here and not in Number.
  void CheckByte(const Record& r, size_t index, std::optional<int32_t> value) {
    if (!value || (*value >= 0 && *value <= 255)) return;
    Report(r.line, "byte-range",
           std::string(r.kind->noun) + " " + kSectionSchemas[r.section].field[index].label + " " +
               to_string(*value) + " is outside 0..255: the editor keeps " + to_string(ByteOf(*value)));
  }

  // Off the grid, the tools' cell-exact lookups never meet the entity.
  void CheckOnGrid(const Record& r, std::optional<int32_t> x, std::optional<int32_t> y, const char* tool) {
    // C++ % keeps the sign: -8 % 16 is -8 and counts as off the grid, while -16 % 16 is 0 and does
    // not.
    if (!x || !y || (*x % 16 == 0 && *y % 16 == 0)) return;
    Report(r.line, "off-grid",
           std::string(r.kind->noun) + " at " + Point(*x, *y) + " is off the 16-pixel grid: the " + tool +
               " can neither pick nor erase it");
  }

  // Several tiles or things on one cell: only the last is seen.
  void CheckCellShared(const Record& r, std::unordered_map<uint64_t, int>& cells, int32_t x, int32_t y) {
    // Stores the line of the first entity on a cell; a later entity on the same cell is reported
    // against it.
    const auto [it, added] = cells.try_emplace(CellKey(x, y), r.line);
    if (added) return;
    Report(r.line, "overlap",
           std::string(r.kind->noun) + " on the same cell as the " + r.kind->noun + " on line " +
               to_string(it->second) + ": only the later one shows");
    // Moves the cell to the latest line, so a third entity on the cell is reported against the
    // second, not the first.
    it->second = r.line;
  }

  void CheckTile(const Record& r) {
    const auto x = Number(r, kTileX);
    const auto y = Number(r, kTileY);
    // Read so that a misread orientation is reported; only a value that reads plainly and is not 0
    // gets the ignored-field finding.
    const auto orientation = Number(r, kTileOrientation);
    CheckByte(r, kTileFlag, Number(r, kTileFlag));
    CheckByte(r, kTileId, Number(r, kTileId));
    CheckOnGrid(r, x, y, "tile tool");
    if (orientation && *orientation != 0)
      Report(r.line, "ignored-field",
             "tile orientation " + to_string(*orientation) +
                 " is not read: the editor loads every tile with orientation 0");
    // Uses the loaded values, not Number, so even misread coordinates are placed where the editor
    // puts them.
    CheckCellShared(r, tileCells_, LoadedNumber(r, kTileX), LoadedNumber(r, kTileY));
  }

  void CheckSector(const Record& r) {
    const auto x = Number(r, kSectorX);
    const auto y = Number(r, kSectorY);
    const auto x1 = Number(r, kSectorX1);
    const auto y1 = Number(r, kSectorY1);
    const auto sectorClass = Number(r, kSectorClass);
    // The grid and extent checks need all four corners read plainly; otherwise Number has already
    // reported the bad field.
    if (x && y && x1 && y1) {
      const std::string from = Point(*x, *y);
      if (*x % 16 != 0 || *y % 16 != 0 || *x1 % 16 != 0 || *y1 % 16 != 0)
        Report(r.line, "off-grid",
               "sector from " + from + " to " + Point(*x1, *y1) +
                   " is off the 16-pixel grid: it draws whole cells from " + from +
                   " and the sector tool cannot erase it by its corner");
      // A sector whose second corner lies left of or above the first is still drawn right and down
      // from the first.
      if (*x1 < *x || *y1 < *y)
        Report(r.line, "sector-extent",
               "sector from " + from + " to " + Point(*x1, *y1) + " is drawn to the right of and below " + from +
                   ", not towards " + Point(*x1, *y1));
    }
    // Classes other than 0 and 1 are reported. Note: an unreadable class already got a bad-number
    // finding.
    if (sectorClass && *sectorClass != 0 && *sectorClass != 1)
      Report(r.line, "sector-class",
             "sector class " + to_string(*sectorClass) +
                 " is neither 0 (floor) nor 1 (ceiling): the editor keeps it but never draws it");
  }

  void CheckThing(const Record& r) {
    const auto x = Number(r, kThingX);
    const auto y = Number(r, kThingY);
    CheckByte(r, kThingFlag, Number(r, kThingFlag));
    const auto angle = Number(r, kThingAngle);
    CheckByte(r, kThingAngle, angle);
    // Angles above 255 were already reported by CheckByte, so only 8..255 are reported here: angle
    // 10 points like 10 % 8 = 2.
    if (angle && *angle >= 8 && *angle <= 255)
      Report(r.line, "thing-angle",
             "thing angle " + to_string(*angle) + " is outside 0..7: it points like " + to_string(*angle % 8));
    CheckOnGrid(r, x, y, "thing tool");
    CheckCellShared(r, thingCells_, LoadedNumber(r, kThingX), LoadedNumber(r, kThingY));
  }

  // What the editor stores from field `index`: missing fields read as 0.
  static int32_t LoadedNumber(const Record& r, size_t index) {
    // Reads from fields regardless of usable, because the editor loads shifted fields as they
    // stand.
    return index < r.fields.size() ? ParseNumber(r.fields[index]) : 0;
  }

  void CheckTexture(int line, const char* noun, std::string_view name) {
    // With an empty folder there is no texture 0 to fall back on, so every name is reported this
    // way.
    if (textures_->Count() == 0) {
      Report(line, "unknown-texture",
             std::string(noun) + " texture " + QuoteName(name) +
                 " matches no texture: the texture folder holds none, so the editor loads it without a picture");
      return;
    }
    const int index = textures_->Find(name);
    if (index < 0) {
      std::string message = std::string(noun) + " texture " + QuoteName(name) +
                            " matches no texture: the editor loads texture 0, " + QuoteName(textures_->Name(0));
      // NearMiss gives a name that differs only in a way the exact lookup does not allow, when
      // there is one.
      if (const std::string* near = textures_->NearMiss(name))
        message += " (names must match exactly: " + QuoteName(*near) + " exists)";
      Report(line, "unknown-texture", std::move(message));
      return;
    }
    const int named = textures_->CountNamed(name);
    // emplace returns false for a name already in the set, so each ambiguous name is reported once
    // per file.
    if (named < 2 || !ambiguousReported_.emplace(name).second) return;
    // Reported once per name and file: the cause is in the texture folder.
    const std::vector<std::string> files = textures_->FilesNamed(name);
    std::string message = "texture " + QuoteName(name) + " names " + to_string(named) + " textures";
    // Without file names the message gives the texture number Find returned. Otherwise it lists up
    // to four files, adds "..." for more, and names the last file.
    if (files.empty()) {
      message += ": the editor always loads the last, number " + to_string(index);
    } else {
      constexpr size_t kListed = 4;
      message += " (";
      for (size_t i = 0; i < files.size() && i < kListed; ++i) message += (i ? ", " : "") + files[i];
      message += files.size() > kListed ? ", ...)" : ")";
      message += ": the editor always loads the last, " + files.back();
    }
    Report(line, "ambiguous-texture", std::move(message));
  }

  // After the last thing record: lines the editor never reads.
  void Trailing() {
    // Skipped once muted, since everything after a break loads shifted anyway.
    if (muted_) return;
    // A reference, so reading goes on from where the things section ended.
    MapLineReader& lines = walk_.lines();
    while (!lines.AtEnd()) {
      const std::string_view line = lines.Next();
      if (lines.AtEnd()) return;
      // Lines of only spaces and tabs are passed over. The first other line is reported, and
      // reading stops there.
      if (std::all_of(line.begin(), line.end(), IsSpaceOrTab)) continue;
      if (line.find(',') != std::string_view::npos)
        Break(lines.lineNumber(), "count-mismatch",
              "a record after the " + to_string(lastCount_) + " that the THINGS count on line " +
                  to_string(lastCountLine_) + " announces: the editor never reads it");
      else
        Break(lines.lineNumber(), "trailing-text", "text after the last section: the editor never reads it");
      return;
    }
  }

  // A reference to the caller's string; used in every finding.
  const std::string& file_;
  MapSectionWalk walk_;
  const TextureNames* textures_;
  const FindingSink& report_;
  const RecordSink& records_;
  MapRecordCounts counts_;
  bool muted_ = false;
  int reported_ = 0;
  // lastCount_ and lastCountLine_ are the previous section's count and its line, for header and
  // trailing messages.
  int32_t lastCount_ = 0;
  int lastCountLine_ = 0;
  // The key of a cell mapped to the line of the last tile seen on it; thingCells_ does the same
  // for things.
  std::unordered_map<uint64_t, int> tileCells_;
  std::unordered_map<uint64_t, int> thingCells_;
  std::unordered_set<std::string> ambiguousReported_;
};

}  // namespace

MapRecordCounts CheckMapBytes(const std::string& file, const uint8_t* data, size_t size,
                              const TextureNames* textures, const FindingSink& report, const RecordSink& records) {
  // The checker lives only for this call, which keeps the references it holds valid.
  return MapChecker(file, data, size, textures, report, records).Run();
}

void CheckTextureNames(const TextureNames& textures, const FindingSink& report) {
  for (const std::string& file : textures.SkippedFiles()) {
    const std::string name = StripExtension(file);
    std::string message = "texture name " + QuoteName(name);
    // The reason is chosen in order: a line break first, then a comma, and otherwise a CR byte.
    if (name.find('\n') != std::string::npos)
      message += " contains a line break";
    else if (name.find(',') != std::string::npos)
      message += " contains a comma";
    else
      message += " contains a CR byte";
    message += ", which a map file cannot store: the editor does not load this file as a texture";
    report({JoinPath(textures.Folder(), file), 0, "unsafe-texture-name", std::move(message)});
  }
}

}  // namespace kelmar
