// Constants every layer shares: the world's cell size, the four edit modes
// and the frame numbers of the built-in outline sheet. Nothing else lives here.
#pragma once

namespace kelmar {

// World pixels per grid cell; tiles and things cover one cell.
constexpr int kCellSize = 16;

// editMode values.
constexpr int kModeTiles = 0;
constexpr int kModeCeilings = 1;
constexpr int kModeFloors = 2;
constexpr int kModeThings = 3;

// The outline sheet: 13 white shapes, the same 13 in yellow, a blue square
// and an empty frame, each 16 x 16.
constexpr int kOutlineFrames = 28;
constexpr int kYellowFrameOffset = 13;
constexpr int kFrameBlueSquare = 26;

}  // namespace kelmar
