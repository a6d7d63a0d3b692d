// Which sectors each sector-tool action finds at the cursor. Each action has
// its own rule; for the one-cell sectors the tool makes they agree, for larger
// or inverted sectors from a map file they differ.
#pragma once
#include <cstdint>

#include "map/entities.h"

namespace kelmar {

// The sector classes the two sector modes work on.
constexpr int kFloorClass = 0;
constexpr int kCeilingClass = 1;

// Erase: the sector's corner is exactly the cursor.
inline bool SectorErasedAt(const TSector& s, int modeClass, int cursorX, int cursorY) {
  return s.sectorClass == modeClass && s.x == cursorX && s.y == cursorY;
}

// Paint: the cursor cell's top-left point lies inside, right and bottom edges
// excluded. An inverted sector (x1 < x) contains nothing.
inline bool SectorPaintedOverAt(const TSector& s, int modeClass, int cursorX, int cursorY) {
  return s.sectorClass == modeClass && s.x <= cursorX && cursorX < s.x1 && s.y <= cursorY &&
         cursorY < s.y1;
}

// Pick: the cursor cell's centre lies inside, edges included. 64-bit so a
// cursor near the top of the int range does not overflow.
inline bool SectorPickedAt(const TSector& s, int modeClass, int cursorX, int cursorY) {
  const int64_t cx = int64_t{cursorX} + 8;
  const int64_t cy = int64_t{cursorY} + 8;
  return s.sectorClass == modeClass && s.x <= cx && cx <= s.x1 && s.y <= cy && cy <= s.y1;
}

}  // namespace kelmar
