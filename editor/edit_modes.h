// The edit modes as one table: per mode its key, its title, the tool that
// runs each frame, the cursor marker and side panel drawn over the map, and
// how each map layer shows. Adding a mode is adding its row (and its name
// in EditMode, editor.h); everything else that lists the modes reads this
// table.
#pragma once
#include <span>

#include "editor/editor.h"
#include "map/layer_style.h"

namespace kelmar {

class Input;
class Canvas;

struct EditModeRow {
  EditMode mode;
  int key;            // platform/keys.h; the lowest row whose key is hit wins
  const char* title;  // the status overlay's "EDITING: ..."
  const char* name;   // "tiles": the mode in benchmark names and reports
  void (*toolStep)(Editor&, Input&);
  void (*marker)(const Editor&, Canvas&);  // drawn in magenta at alpha 1
  void (*panel)(const Editor&, Canvas&);
  LayerStyles layers;
};

// Every mode, in key order.
std::span<const EditModeRow> EditModes();
// The row of `mode`, or nullptr for a value with none.
const EditModeRow* FindRow(EditMode mode);
// The row of `mode`; a value with none gives the first row.
const EditModeRow& RowOf(EditMode mode);

}  // namespace kelmar
