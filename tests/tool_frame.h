// Small helpers for the tool and palette tests: an editor driven by whole
// frames, list snapshots and text probes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/frame.h"
#include "platform/canvas.h"
#include "platform/scripted_input.h"
#include "tests/support/test_editor.h"

namespace kelmar {

struct ToolFrame {
  explicit ToolFrame(int mode = kModeTiles, const std::vector<std::string>& names = {"brick", "moss", "lamp"})
      : editor(MakeTestEditor(names)) {
    editor.editMode = mode;
  }
  void Run(int frames = 1) {
    for (int i = 0; i < frames; ++i) RunFrame(editor, input, canvas);
  }

  Editor editor;
  ScriptedInput input;
  Canvas canvas;
};

template <class T>
std::vector<T> Snapshot(const MapList<T>& list) {
  std::vector<T> out;
  list.ForEach([&](const T& e) { out.push_back(e); });
  return out;
}

inline TTile MakeTile(int x, int y, int textureIndex, const Editor& editor, uint8_t flag = 0, uint8_t id = 0) {
  TTile t;
  t.x = x;
  t.y = y;
  t.texture = editor.catalogue.textureImages[textureIndex].get();
  t.textureIndex = textureIndex;
  t.flag = flag;
  t.id = id;
  return t;
}

// True when the white pixels of `canvas` in the text's box (two spare
// character cells wide, to catch extra digits) are exactly those that white
// text drawn at window (x, y) would light.
inline bool ShowsText(const Canvas& canvas, int x, int y, std::string_view text) {
  Canvas expected;
  expected.SetColor(255, 255, 255);
  expected.DrawText(static_cast<float>(x), static_cast<float>(y), text);
  const int right = x + Canvas::TextWidth(text) + 16;
  bool lit = false;
  for (int py = y; py < y + 16; ++py)
    for (int px = x; px < right && px < Canvas::kWidth; ++px)
      if (expected.RgbAt(px, py) == 0xFFFFFF) {
        lit = true;
        if (canvas.RgbAt(px, py) != 0xFFFFFF) return false;
      } else if (canvas.RgbAt(px, py) == 0xFFFFFF) {
        return false;
      }
  return lit;
}

}  // namespace kelmar
