// Names quoted for messages, and text made safe for a terminal: whatever bytes
// a file or record name holds, what is printed is one line of printable text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelmar {

// `text` in double quotes: quotes and backslashes escaped as \" and \\,
// control bytes and bytes that are not UTF-8 as `escapeFormat` (a printf
// format taking one unsigned, "\\x%02X" or "\\u%04X"); past `maxBytes` of
// input the rest becomes "...". A `byteFormat` escapes the bytes that are not
// UTF-8 apart from control bytes, and each byte of a C1 control (U+0080 to
// U+009F, which terminals obey as they do ESC sequences).
std::string QuoteText(std::string_view text, const char* escapeFormat, size_t maxBytes,
                      const char* byteFormat = nullptr);

// A name inside a message: \xNN escapes, cut after 64 bytes.
std::string QuoteName(std::string_view text);

// `text` as it may go to a terminal, unquoted and whole: printable UTF-8 as
// it is, every other byte as \xNN (control bytes, the two bytes of a C1
// control, bytes that are not UTF-8), so a name read from a file cannot
// drive the terminal. Backslashes stay as they are: the form is for reading,
// not for getting the bytes back. Text it returns comes back unchanged.
std::string PrintableText(std::string_view text);

}  // namespace kelmar
