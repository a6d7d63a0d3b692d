#include "map/map_grammar.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace kelmar {

std::string_view MapLineReader::Rest(const char* start, const char* p, const char* end) {
  // On to the first LF or NUL, noting the first CR on the way.
  const char* firstCr = nullptr;
  for (;;) {
    if (p == end || *p == '\n' || *p == '\0') break;
    if (*p == '\r' && firstCr == nullptr) firstCr = p;
    p = SkipToControl(p + 1, end);
  }
  const size_t rest = static_cast<size_t>(end - start);
  const size_t length = static_cast<size_t>(p - start);
  // The ending byte (LF or NUL) is consumed; a last line may have none.
  pos_ += length < rest ? length + 1 : length;

  std::string_view line(start, length);
  if (firstCr == nullptr) return line;
  const size_t cr = static_cast<size_t>(firstCr - start);
  // A CR just before the end is trimmed without copying.
  if (cr == length - 1) return line.substr(0, cr);
  line_.assign(line.substr(0, cr));
  for (char c : line.substr(cr))
    if (c != '\r') line_.push_back(c);
  return line_;
}

}  // namespace kelmar
