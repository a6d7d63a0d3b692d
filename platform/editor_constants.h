// The world's cell size, which every layer shares. Nothing else lives here.
#pragma once

namespace kelmar {

// World pixels per grid cell; tiles and things cover one cell.
constexpr int kCellSize = 16;

}  // namespace kelmar
