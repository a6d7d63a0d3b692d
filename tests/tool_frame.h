// Helpers for the tool and palette tests: the frame rig, entity builders and
// list snapshots (tests/support/), and a text probe.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/frame.h"
#include "platform/canvas.h"
#include "platform/scripted_input.h"
#include "tests/support/frame_rig.h"
#include "tests/support/map_builders.h"
#include "tests/support/test_editor.h"

namespace kelmar {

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
