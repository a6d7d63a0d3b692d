// A long pile's draws replayed from a recording of what they did to the
// pixels under them, instead of drawn again each frame.
//
// Contract: a draw maps each pixel's colour through a function of that
// pixel's own value, and at a whole origin with blending on the same draws
// at the same world position map alike wherever the window lies. So where
// every pixel under a pile (its drawn area, 34 x 34 from (x - 2, y - 2))
// holds, seen from the pile, what it held when the pile was last drawn, the
// pile leaves there what it left then, and that is copied. Otherwise the
// pile is drawn, and recorded when its whole area is in the buffer.
// Drawing a run of repeated blocks stops at the first block that leaves
// the area as it found it: the next block is the same draws on the same
// pixels, so it and every one after leave them so too.
// Callers give only piles no other draw of their layer reaches, so the pile
// may be drawn at any point among them, and keep the same drawing rule
// (mode, lines image, textures) for one PileReplay.
// The oldest draws of a pile may be asked for in part only (a tile's
// number): where the newer ones settle every pixel but those the part
// reaches, the rest of an older draw changes nothing in the end (see
// square_piles.h).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"
#include "view/painter_tuning.h"

namespace kelmar {

// Draws [begin, begin + length) of a pile, in drawing order, each equal to
// the one `period` later (the last period aside). Empty: period 0.
struct PeriodicRun {
  size_t begin = 0, length = 0, period = 0;

  // The first `count` draws of the pile went: the run starts that much
  // earlier, or loses its start.
  void DropFirst(size_t count) {
    const size_t lost = std::min(length, count > begin ? count - begin : 0);
    length -= lost;
    begin = begin + lost - std::min(count, begin + lost);
    KeepWhole();
  }
  // Only the first `count` draws of the pile remain.
  void KeepFirst(size_t count) {
    length = begin < count ? std::min(length, count - begin) : 0;
    KeepWhole();
  }

 private:
  // Less than two blocks is no run.
  void KeepWhole() {
    if (length < 2 * period) *this = {};
  }
};

class PileReplay {
 public:
  // Entries at (x, y), slots ascending, with a run of repeated blocks
  // among them (at least two blocks) or none.
  // Slots before `partsUntil` are drawn in part only.
  PileReplay(int x, int y, std::vector<uint32_t> slots, PeriodicRun run, size_t partsUntil = 0)
      : x_(x), y_(y), slots_(std::move(slots)), run_(run), partsUntil_(partsUntil) {}

  const std::vector<uint32_t>& Slots() const { return slots_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  bool Recorded() const { return !before_.empty(); }

  // Copies what the pile left the last time, when the pixels under it are
  // as they were then; otherwise calls drawSlot(slot, partOnly) for each
  // slot in order, and records the outcome when `mayRecord` and the area
  // lies in the buffer.
  // The canvas origin must be whole and blending on (see above).
  template <class DrawSlot>
  void Draw(Canvas& canvas, bool mayRecord, DrawSlot drawSlot) {
    const PixelRect area = AreaIn(canvas);
    if (Recorded() && Holds(canvas, area, before_)) {
      canvas.PutPixels(area, after_.data(), kRowBytes);
      return;
    }
    const bool record = mayRecord && Inside(area);
    if (record) Take(canvas, area, before_);
    size_t i = 0;
    if (run_.period != 0) {
      const size_t blocksEnd = run_.begin + run_.length / run_.period * run_.period;
      for (; i < run_.begin + run_.period; ++i) drawSlot(slots_[i], i < partsUntil_);
      Take(canvas, area, found_);
      while (i < blocksEnd) {
        for (const size_t next = i + run_.period; i < next; ++i) drawSlot(slots_[i], i < partsUntil_);
        Take(canvas, area, left_);
        if (left_ == found_) i = blocksEnd;
        std::swap(left_, found_);
      }
    }
    for (; i < slots_.size(); ++i) drawSlot(slots_[i], i < partsUntil_);
    if (record) Take(canvas, area, after_);
  }

 private:
  static constexpr int kSide = kPileAreaSide;
  static constexpr size_t kRowBytes = kSide * 4;
  PixelRect AreaIn(const Canvas& canvas) const;
  static bool Inside(const PixelRect& area);
  // Whether the area's pixels in the buffer equal `bytes` there.
  static bool Holds(const Canvas& canvas, const PixelRect& area, const std::vector<uint8_t>& bytes);
  // The area's pixels in the buffer; those outside it read as 0.
  static void Take(const Canvas& canvas, const PixelRect& area, std::vector<uint8_t>& bytes);

  int x_, y_;
  std::vector<uint32_t> slots_;
  PeriodicRun run_;
  size_t partsUntil_;
  std::vector<uint8_t> before_, after_;  // RGBA of the area, empty until recorded
  std::vector<uint8_t> found_, left_;    // the area before and after a block
};

}  // namespace kelmar
