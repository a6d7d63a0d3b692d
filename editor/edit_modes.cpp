/*
 * Holds the edit modes in one table of rows, with the tile tool first. Each row binds a mode to
 * its key, its titles, the tool step, the marker, the panel and the layer looks. The lookups
 * search this table by mode.
 */
#include "editor/edit_modes.h"

#include "platform/keys.h"
#include "tools/sector_rules.h"
#include "tools/sector_tool.h"
#include "tools/thing_tool.h"
#include "tools/tile_tool.h"

namespace kelmar {

namespace {

// Layer looks: tiles stay in sight, dimmed, while another layer is edited;
// sectors show only in their own mode.
constexpr LayerStyle kShown{};
// Designated initialisers change one field, and every other field keeps LayerStyle's defaults.
constexpr LayerStyle kHidden{.visible = false};
constexpr LayerStyle kDimmed{.alpha = 0.3f};

// The two sector rows use capture-free lambdas so that one SectorToolStep fits the plain function
// pointer with its sector class fixed.
constexpr EditModeRow kRows[] = {
    {EditMode::kTiles, kKey1, "EDITING: TILES", "tiles", TileToolStep, DrawTileMarker, DrawTexturePanel,
     {.floors = kHidden, .tiles = kShown, .ceilings = kHidden, .things = kShown}},
    {EditMode::kCeilings, kKey2, "EDITING: CEILINGS", "ceilings",
     [](Editor& e, Input& i) { SectorToolStep(e, i, kCeilingClass); }, DrawSectorMarker, DrawTexturePanel,
     {.floors = kHidden, .tiles = kDimmed, .ceilings = kShown, .things = kShown}},
    {EditMode::kFloors, kKey3, "EDITING: FLOORS", "floors",
     [](Editor& e, Input& i) { SectorToolStep(e, i, kFloorClass); }, DrawSectorMarker, DrawTexturePanel,
     {.floors = kShown, .tiles = kDimmed, .ceilings = kHidden, .things = kShown}},
    {EditMode::kThings, kKey4, "EDITING: THINGS", "things", ThingToolStep, DrawThingMarker, DrawThingPanel,
     {.floors = kHidden, .tiles = kDimmed, .ceilings = kHidden, .things = kShown}},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const EditModeRow> EditModes() { return kRows; }

const EditModeRow* FindRow(EditMode mode) {
  for (const EditModeRow& row : kRows)
    if (row.mode == mode) return &row;
  return nullptr;
}

// The fallback to kRows[0] means an unknown mode behaves as tile editing and never as a null row.
const EditModeRow& RowOf(EditMode mode) {
  const EditModeRow* row = FindRow(mode);
  return row != nullptr ? *row : kRows[0];
}

}  // namespace kelmar
