// Names quoted for messages: whatever bytes a file or record name holds, the
// quoted form is one printable line that still tells those bytes apart.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelmar {

// `text` in double quotes: quotes and backslashes escaped as \" and \\,
// control bytes and bytes that are not UTF-8 as `escapeFormat` (a printf
// format taking one unsigned, "\\x%02X" or "\\u%04X"); past `maxBytes` of
// input the rest becomes "...". A `byteFormat` escapes the bytes that are not
// UTF-8 apart from control bytes.
std::string QuoteText(std::string_view text, const char* escapeFormat, size_t maxBytes,
                      const char* byteFormat = nullptr);

// A name inside a message: \xNN escapes, cut after 64 bytes.
std::string QuoteName(std::string_view text);

}  // namespace kelmar
