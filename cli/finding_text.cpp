#include "cli/finding_text.h"

#include <cstdint>

#include "platform/quoted_text.h"

namespace kelmar {

std::string JsonString(std::string_view text) { return QuoteText(text, "\\u%04X", SIZE_MAX); }

std::string FindingLine(const MapFinding& finding) {
  // A control byte in a file name must not break the one-line form.
  std::string file = finding.file;
  for (char& c : file)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
  if (finding.line <= 0) return file + ": " + finding.message;
  return file + ":" + std::to_string(finding.line) + ": " + finding.message;
}

std::string FindingJson(const MapFinding& finding) {
  return "{\"file\": " + JsonString(finding.file) + ", \"line\": " + std::to_string(finding.line) +
         ", \"message\": " + JsonString(finding.message) + ", \"code\": " + JsonString(finding.code) + "}";
}

}  // namespace kelmar
