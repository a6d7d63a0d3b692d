#include "map/map_grammar.h"

#include <climits>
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
  const size_t rest = size_ - pos_;
  const void* lf = std::memchr(start, '\n', rest);
  size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : rest;
  // One pass for the rarer bytes: a NUL ends the line early, CRs are noted.
  size_t firstCr = length;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(start[i]);
    if (c > '\r') continue;
    if (c == '\0') {
      length = i;
      break;
    }
    if (c == '\r' && firstCr == length) firstCr = i;
  }
  // The ending byte (LF or NUL) is consumed; a last line may have none.
  pos_ += length < rest ? length + 1 : length;

  std::string_view line(start, length);
  if (firstCr >= length) return line;
  // The usual CR LF ending leaves one CR at the end: trim it without copying.
  if (firstCr == length - 1) return line.substr(0, firstCr);
  line_.assign(line.substr(0, firstCr));
  for (char c : line.substr(firstCr))
    if (c != '\r') line_.push_back(c);
  return line_;
}

}  // namespace kelmar
