// A test editor driven by whole frames: the editor as start-up leaves it,
// scripted input and the canvas each frame is drawn into.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/frame.h"
#include "platform/canvas.h"
#include "platform/editor_constants.h"
#include "platform/scripted_input.h"
#include "view/map_painter.h"
#include "tests/support/test_editor.h"

namespace kelmar {

struct FrameRig {
  explicit FrameRig(EditMode mode = EditMode::kTiles, const std::vector<std::string>& names = {"brick", "moss", "lamp"})
      : editor(MakeTestEditor(names)) {
    editor.editMode = mode;
  }
  // Queued for the next frame: a press and release, or a press held.
  void Press(std::initializer_list<int> keys) {
    for (int key : keys) input.QueueKeyPress(key);
  }
  void Hold(std::initializer_list<int> keys) {
    for (int key : keys) input.QueueKeyDown(key);
  }
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) RunFrame(editor, painter, input, canvas);
  }

  Editor editor;
  ScriptedInput input;
  Canvas canvas;
  MapPainter painter;
};

}  // namespace kelmar
