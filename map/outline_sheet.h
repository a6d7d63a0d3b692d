// The built-in outline sheet the tiles, things and markers are drawn with:
// 28 frames of 16 x 16 pixels, 13 white shapes, the same 13 in yellow (a
// flagged tile's), a blue square (every thing's) and an empty frame.
#pragma once

namespace kelmar {

constexpr int kOutlineFrames = 28;
constexpr int kYellowFrameOffset = 13;
constexpr int kFrameBlueSquare = 26;

}  // namespace kelmar
