/*
 * Pixel work for PileReplay::Draw: where the pile's 34 x 34 area falls in the buffer, whether it
 * lies there whole, and comparing or copying its RGBA rows, clipped to the buffer, against a
 * vector laid out row by row at kRowBytes per row.
 */
#include "view/pile_replay.h"

#include <algorithm>
#include <cstring>

namespace kelmar {

// The area starts 2 pixels left and up of the pile, moved by the origin: x_ = 10 at origin 5 gives
// columns [13, 47).
PixelRect PileReplay::AreaIn(const Canvas& canvas) const {
  // Whole numbers under 2^22 (the caller's rule), so exact in float.
  const int left = x_ - 2 + static_cast<int>(canvas.OriginX());
  const int top = y_ - 2 + static_cast<int>(canvas.OriginY());
  return {left, top, left + kSide, top + kSide};
}

bool PileReplay::Inside(const PixelRect& area) {
  return area.left >= 0 && area.top >= 0 && area.right <= Canvas::kWidth && area.bottom <= Canvas::kHeight;
}

bool PileReplay::Holds(const Canvas& canvas, const PixelRect& area, const std::vector<uint8_t>& bytes) {
  const int left = std::max(area.left, 0), right = std::min(area.right, Canvas::kWidth);
  const int top = std::max(area.top, 0), bottom = std::min(area.bottom, Canvas::kHeight);
  for (int y = top; y < bottom; ++y) {
    const uint8_t* have = canvas.Pixels() + (static_cast<size_t>(y) * Canvas::kWidth + left) * 4;
    const uint8_t* had = bytes.data() + static_cast<size_t>(y - area.top) * kRowBytes + (left - area.left) * 4;
    // Only pixels inside the buffer are compared, so an area partly off the buffer matches on its
    // visible part; with no visible column every row is skipped and it holds.
    if (left < right && std::memcmp(have, had, static_cast<size_t>(right - left) * 4) != 0) return false;
  }
  return true;
}

void PileReplay::Take(const Canvas& canvas, const PixelRect& area, std::vector<uint8_t>& bytes) {
  // Zeroed at full size first, so pixels outside the buffer read 0 and every taken area has the
  // same length, which lets Draw compare two blocks' vectors directly.
  bytes.assign(kSide * kRowBytes, 0);
  const int left = std::max(area.left, 0), right = std::min(area.right, Canvas::kWidth);
  const int top = std::max(area.top, 0), bottom = std::min(area.bottom, Canvas::kHeight);
  if (left >= right) return;
  for (int y = top; y < bottom; ++y)
    std::memcpy(bytes.data() + static_cast<size_t>(y - area.top) * kRowBytes + (left - area.left) * 4,
                canvas.Pixels() + (static_cast<size_t>(y) * Canvas::kWidth + left) * 4,
                static_cast<size_t>(right - left) * 4);
}

}  // namespace kelmar
