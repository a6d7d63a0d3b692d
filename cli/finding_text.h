// Text forms of map findings: the one-line "file:line: message" form and the
// JSON form. Names inside messages are quoted with QuoteName.
#pragma once
#include <string>
#include <string_view>

#include "platform/quoted_text.h"  // QuoteName, for the messages

namespace kelmar {

struct MapFinding {
  std::string file;
  int line = 0;  // 1-based; 0 when the finding is about a whole file
  std::string code;
  std::string message;
};

// "file:line: message", or "file: message" when there is no line.
std::string FindingLine(const MapFinding& finding);
// {"file": ..., "line": ..., "message": ..., "code": ...}
std::string FindingJson(const MapFinding& finding);
// A JSON string literal; bytes that are not UTF-8 are taken as Latin-1.
std::string JsonString(std::string_view text);

}  // namespace kelmar
