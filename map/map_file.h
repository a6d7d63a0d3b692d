// The map file: maps/E<episode>M<map>.qm, three sections of CR LF lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Editor;

// "maps/E1M1.qm", relative to the editor's work folder.
std::string MapFileName(uint8_t episodeNumber, uint8_t mapNumber);

// The exact bytes SaveMap writes for the editor's lists.
std::string SerializeMap(const Editor& editor);

// Replaces the lists with the content of a map file, names resolved against
// the editor's catalogue.
void ReadMapBytes(Editor& editor, const uint8_t* data, size_t size);

// Writes the current map; on failure one stderr line, the old file intact.
bool SaveMap(const Editor& editor);
// Loads the current map; when the file cannot be read, one stderr line and
// the map in memory is kept.
bool LoadMap(Editor& editor);

// Number rule: optional whitespace, sign, then %binary, $hex or decimal
// digits, 32-bit wrapping; anything else gives 0.
int32_t ParseNumber(std::string_view text);
// Cuts a line at every comma; an empty line is one empty field.
std::vector<std::string_view> SplitFields(std::string_view line);

// Reads lines the map file way: a line ends at LF, NUL or the end of the
// data; CR bytes are dropped; past the end every line is empty.
class MapLineReader {
 public:
  MapLineReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next line (valid until the next call).
  std::string_view Next();
  bool AtEnd() const { return pos_ >= size_ && ended_; }
  int lineNumber() const { return lineNumber_; }  // 1-based number of the line last returned
  size_t RemainingBytes() const { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ended_ = false;
  int lineNumber_ = 0;
  std::string line_;
};
