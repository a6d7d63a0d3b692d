#include "map/map_grammar.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace kelmar {

std::string_view MapLineReader::Next() {
  if (lineNumber_ < INT_MAX) ++lineNumber_;
  if (pos_ >= size_) {
    // Past the end every line is empty, at no cost.
    ended_ = true;
    return {};
  }
  const char* start = reinterpret_cast<const char*>(data_) + pos_;
  const char* end = reinterpret_cast<const char*>(data_) + size_;
  // One pass to the first LF or NUL, noting the first CR on the way. All
  // three are below 14, and record bytes hardly ever are: eight bytes at a
  // time are skipped while none of them is.
  const char* p = start;
  const char* firstCr = nullptr;
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // The lowest flagged byte is the first below 14 (higher flags may be
        // borrows from it).
        const uint64_t below14 = (word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL;
        if (below14 != 0) {
          p += std::countr_zero(below14) / 8;
          break;
        }
        p += 8;
      }
    }
    if (p == end || *p == '\n' || *p == '\0') break;
    if (*p == '\r' && firstCr == nullptr) firstCr = p;
    ++p;
  }
  const size_t rest = static_cast<size_t>(end - start);
  const size_t length = static_cast<size_t>(p - start);
  // The ending byte (LF or NUL) is consumed; a last line may have none.
  pos_ += length < rest ? length + 1 : length;

  std::string_view line(start, length);
  if (firstCr == nullptr) return line;
  const size_t cr = static_cast<size_t>(firstCr - start);
  // The usual CR LF ending leaves one CR at the end: trim it without copying.
  if (cr == length - 1) return line.substr(0, cr);
  line_.assign(line.substr(0, cr));
  for (char c : line.substr(cr))
    if (c != '\r') line_.push_back(c);
  return line_;
}

}  // namespace kelmar
