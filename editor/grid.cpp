#include "editor/grid.h"

#include "editor/editor.h"
#include "platform/canvas.h"

namespace kelmar {

void DrawBackgroundGrid(const Editor& editor, Canvas& canvas) {
  // Colour and alpha are deliberately left as the previous drawing set them.
  canvas.DrawTiled(editor.gridImage);
}

}  // namespace kelmar
