#include "platform/quoted_text.h"

#include <cstdint>
#include <cstdio>

namespace kelmar {

namespace {

// Names in messages are cut here: a record can hold megabytes in one field.
constexpr size_t kMaxQuotedBytes = 64;

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b = byte(i);
  if (b < 0x80) return 1;
  size_t length;
  uint32_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;  // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// Length of the printable UTF-8 character starting at text[i], or 0 when
// that byte must be escaped: a control byte, DEL, a byte that is not UTF-8,
// or the first byte of a C1 control (its second byte is then no UTF-8 alone).
size_t PrintableLength(std::string_view text, size_t i) {
  const uint8_t b = static_cast<uint8_t>(text[i]);
  if (b < 0x20 || b == 0x7F) return 0;
  if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) <= 0x9F) return 0;
  return Utf8Length(text, i);
}

std::string Hex(const char* format, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::string QuoteText(std::string_view text, const char* escapeFormat, size_t maxBytes, const char* byteFormat) {
  if (byteFormat == nullptr) byteFormat = escapeFormat;
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    if (i >= maxBytes) {
      out += "...";
      break;
    }
    const char c = text[i];
    const uint8_t b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      out += Hex(escapeFormat, b);
      ++i;
    } else if (const size_t n = PrintableLength(text, i); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += Hex(byteFormat, b);
      ++i;
    }
  }
  out += '"';
  return out;
}

std::string QuoteName(std::string_view text) { return QuoteText(text, "\\x%02X", kMaxQuotedBytes); }

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = PrintableLength(text, i); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += Hex("\\x%02X", static_cast<uint8_t>(text[i]));
      ++i;
    }
  }
  return out;
}

}  // namespace kelmar
