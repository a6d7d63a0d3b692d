// What the opaque sectors of one class already walked (newest first) cover
// of the window, so that an older sector whose every pixel they overwrite
// can be left out: the pixels a sector can write and those it certainly
// replaces, both worked out by the canvas's own placing rule, and their
// union kept row by row.
#pragma once
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "map/entities.h"
#include "map/layer_style.h"
#include "platform/canvas.h"
#include "view/opaque_frames.h"

namespace kelmar {

class OpaqueCover {
 public:
  // Nothing is ever covered unless the canvas's origin is whole and near 0
  // and the style draws at full strength: only there do copy positions add
  // up exactly.
  OpaqueCover(const Canvas& canvas, const LayerStyle& style);

  // Every buffer pixel any copy of `s` can write lies inside this rectangle
  // (empty when it writes none).
  PixelRect Reach(const TSector& s) const;
  // The pixels `s` replaces with opaque texels at alpha 1 when drawn, given
  // its Reach: all of it or nothing.
  PixelRect Replaced(const TSector& s, const PixelRect& reach, OpaqueFrames& opaque) const;

  // Whether anything can ever be covered, and whether anything is.
  bool Active() const { return exact_; }
  bool Any() const { return !rows_.empty(); }
  // Whether every pixel of `r` lies in what was added.
  bool Hides(const PixelRect& r);
  // Adds a replaced rectangle, unless it is too narrow to be worth keeping
  // (kLeastCoverWidth).
  void Add(const PixelRect& r);
  bool WholeWindow() const { return fullRows_ == Canvas::kHeight; }

 private:
  struct Span {
    int first, last;  // columns [first, last)
  };
  bool RowHides(int y, int first, int last) const;
  void AddToRow(int y, int first, int last);

  bool exact_ = false;
  double originX_ = 0, originY_ = 0;
  // Covered columns of each row, sorted, neither overlapping nor touching.
  std::vector<std::vector<Span>> rows_;
  int fullRows_ = 0;
  // Rectangles known to be covered: the largest one added, and every one
  // added or found covered, so that piles at a few positions cost a lookup.
  PixelRect largest_{};
  std::unordered_set<uint64_t> known_;
};

}  // namespace kelmar
