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

// "file:line: message", or "file: message" when there is no line, as
// PrintableText shows it.
std::string FindingLine(const MapFinding& finding);
// {"file": ..., "line": ..., "message": ..., "code": ...}
std::string FindingJson(const MapFinding& finding);
// A JSON string literal; a byte that is not UTF-8 stands in it as the four
// characters \xNN, as in QuoteName.
std::string JsonString(std::string_view text);
// A file name as a JSON string literal, escaped as names in messages are:
// a backslash is \\ and a byte that is not UTF-8 is \xNN in the decoded
// text, so names that differ in their bytes never print alike.
std::string JsonFileName(std::string_view name);

}  // namespace kelmar
