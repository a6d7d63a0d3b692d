// The built-in 8 x 16 bitmap font for character codes 32 to 127.
#pragma once
#include <cstdint>

namespace kelmar {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;

// Row bits of the glyph for `code` (bit 7 = leftmost pixel), 16 rows;
// nullptr for codes outside 32-127.
const uint8_t* GlyphRows(int code);

}  // namespace kelmar
