// The sector tool (ceilings and floors modes): erases, paints and picks the
// mode's sectors at the cursor, and keeps the tile brush on the cursor.
#pragma once

namespace kelmar {
struct Editor;
class Input;
class Canvas;

// Ceilings and floors modes: erase, paint or pick sectors of `sectorClass`
// (sector_rules.h: kCeilingClass, kFloorClass).
// Side effects beyond the sectors list: the tile brush moves to the cursor,
// takes the current texture and loses its orientation (so the tiles mode
// marker shows frame 0 after a visit here); a pick sets the current texture.
void SectorToolStep(Editor& editor, Input& input, int sectorClass);
// A translucent magenta square over the cursor cell; leaves magenta at alpha
// 0.5 in force.
void DrawSectorMarker(const Editor& editor, Canvas& canvas);

}  // namespace kelmar
