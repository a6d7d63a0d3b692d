#include "cli/finding_text.h"

#include <cstdint>

#include "platform/quoted_text.h"

namespace kelmar {

// A byte that is not UTF-8 becomes the text \xNN (its backslash escaped for
// JSON), as in the messages.
std::string JsonString(std::string_view text) { return QuoteText(text, "\\u%04X", SIZE_MAX, "\\\\x%02X"); }

std::string JsonFileName(std::string_view name) {
  // Backslashes doubled first, so that a name holding the text \xE9 stays
  // apart from one holding the byte E9.
  std::string escaped;
  for (const char c : name) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return JsonString(escaped);
}

std::string FindingLine(const MapFinding& finding) {
  // A file name can hold any byte but a slash: the line must stay one line
  // and may not drive the terminal it is printed on.
  if (finding.line <= 0) return PrintableText(finding.file + ": " + finding.message);
  return PrintableText(finding.file + ":" + std::to_string(finding.line) + ": " + finding.message);
}

std::string FindingJson(const MapFinding& finding) {
  return "{\"file\": " + JsonFileName(finding.file) + ", \"line\": " + std::to_string(finding.line) +
         ", \"message\": " + JsonString(finding.message) + ", \"code\": " + JsonString(finding.code) + "}";
}

}  // namespace kelmar
