// Little-endian field access for the BMP and TGA byte layouts.
#pragma once
#include <cstdint>
#include <vector>

namespace kelmar {

// The bytes promote to int, so p[1] << 8 cannot overflow; the cast keeps the 16 bits.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t ReadLe32(const uint8_t* p) {
  // Each byte is widened first: as an int, a byte of 0x80 or more shifted by 24 would overflow.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes FF FF FF FF give 0xFFFFFFFF, which becomes -1.
inline int32_t ReadLeInt32(const uint8_t* p) { return static_cast<int32_t>(ReadLe32(p)); }

// Only the low 16 bits of v are written.
inline void AppendLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first: 0x12345678 appends 78 56 34 12.
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  AppendLe16(out, v & 0xFFFF);
  AppendLe16(out, v >> 16);
}

}  // namespace kelmar
