/*
 * Draws a map as a PNG with chosen areas outlined. DrawMarkedMap loads the map bytes into a fresh
 * Editor, picks the world area to draw, renders it at scale 1 (one picture pixel per world unit)
 * and then outlines each mark that overlaps it. Outline builds each outline from Ring calls,
 * stepping inward from the rectangle's edge: a black rim, the pen's colour rings, a second black
 * rim, and for doubled pens one more colour ring and rim. Ring walks only the part of a border
 * inside the picture, and Put drops any pixel off the picture.
 */
#include "cli/marked_picture.h"

#include <algorithm>
#include <climits>

#include "cli/map_tool_paths.h"
#include "cli/render_map.h"
#include "editor/builtin_images.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "platform/editor_constants.h"
#include "platform/encode.h"

namespace kelmar {

namespace {

// How one kind of mark is drawn: width counts the one-pixel colour rings that lie between the
// outer and inner black rims.
struct Pen {
  uint8_t r, g, b;
  int width;      // pixels of colour inside the rim
  int dash;       // on and off run along the line, 0 for solid
  bool doubled;   // a second line inside the first
};

Pen PenFor(AreaMark mark) {
  switch (mark) {
    case AreaMark::kAdded: return {0, 114, 178, 2, 0, false};
    case AreaMark::kRemoved: return {213, 94, 0, 2, 4, false};
    case AreaMark::kChanged: return {240, 228, 66, 1, 0, true};
    case AreaMark::kMoved: return {204, 121, 167, 2, 2, false};
    case AreaMark::kConflict: return {230, 159, 0, 3, 0, false};
  }
  // An AreaMark value outside the five cases falls through to a one-pixel, solid white pen.
  return {255, 255, 255, 1, 0, false};
}

// Writes one opaque pixel into the RGBA buffer, which holds four bytes a pixel in rows of
// image.width. Coordinates off the picture are ignored, so callers may pass borders that are not
// clipped.
void Put(Image& image, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

// One rectangle's border `inset` pixels inside (left, top, right, bottom),
// in picture pixels; `dash` counts along the border.
void Ring(Image& image, int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t inset, int dash,
          uint8_t r, uint8_t g, uint8_t b) {
  left += inset;
  top += inset;
  right -= inset;
  bottom -= inset;
  // Right and bottom are exclusive. A rectangle too thin for this inset draws nothing, so the
  // inner rings of a small area vanish instead of turning inside out.
  if (right <= left || bottom <= top) return;
  // With dash 4, positions 0 to 3 along the border are drawn, 4 to 7 are skipped and 8 to 11 are
  // drawn again. Counting from the unclipped corner, not from the picture's edge, keeps the
  // pattern in place when a border runs off the picture.
  auto on = [&](int64_t along) { return dash == 0 || (along / dash) % 2 == 0; };
  // Only the part of the border inside the picture is walked.
  const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(right, image.width);
  const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom, image.height);
  for (int64_t x = x0; x < x1; ++x)
    if (on(x - left)) {
      Put(image, x, top, r, g, b);
      Put(image, x, bottom - 1, r, g, b);
    }
  for (int64_t y = y0; y < y1; ++y)
    if (on(y - top)) {
      Put(image, left, y, r, g, b);
      Put(image, right - 1, y, r, g, b);
    }
}

void Outline(Image& image, const WorldRect& region, int scale, const MarkedArea& m) {
  const Pen pen = PenFor(m.mark);
  // Converts world coordinates to picture pixels relative to the drawn region. Example:
  // region.left 100, area.left 164 and scale 1 give picture x 64.
  const int64_t left = (m.area.left - region.left) * scale, right = (m.area.right - region.left) * scale;
  const int64_t top = (m.area.top - region.top) * scale, bottom = (m.area.bottom - region.top) * scale;
  // Inset 0 is the outer black rim, insets 1 to width are the colour, and width+1 is the inner
  // rim. The kChanged pen, with width 1 and doubled, therefore fills insets 0 to 4.
  Ring(image, left, top, right, bottom, 0, 0, 0, 0, 0);
  for (int k = 1; k <= pen.width; ++k) Ring(image, left, top, right, bottom, k, pen.dash, pen.r, pen.g, pen.b);
  Ring(image, left, top, right, bottom, pen.width + 1, 0, 0, 0, 0);
  if (pen.doubled) {
    Ring(image, left, top, right, bottom, pen.width + 2, pen.dash, pen.r, pen.g, pen.b);
    Ring(image, left, top, right, bottom, pen.width + 3, 0, 0, 0, 0);
  }
}

}  // namespace


std::optional<std::vector<uint8_t>> DrawMarkedMap(const uint8_t* data, size_t size, const std::string& textures,
                                                  const std::optional<WorldRect>& region,
                                                  const std::vector<MarkedArea>& marks, const LineSink& warn,
                                                  std::string_view sizeAdvice, std::string* problem) {
  Editor editor;
  LoadBuiltinImages(editor);
  // Textures are loaded only when a folder is named, and any complaints about them go to warn.
  if (!textures.empty()) editor.catalogue.LoadFrom(textures, {}, warn);
  ReadMapBytes(editor, data, size);
  WorldRect area;
  if (region) {
    area = *region;
  } else if (marks.empty()) {
    area = DefaultRenderArea(editor);
  } else {
    // With no region given, the drawn area is the bounding box of all marks, widened by kMargin on
    // every side. Its edges are clamped to the 32-bit range, and right and bottom may reach one
    // past INT32_MAX because they are exclusive.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const MarkedArea& m : marks) {
      left = std::min(left, m.area.left);
      top = std::min(top, m.area.top);
      right = std::max(right, m.area.right);
      bottom = std::max(bottom, m.area.bottom);
    }
    constexpr int64_t kMargin = 2 * kCellSize;
    area = {std::max<int64_t>(left - kMargin, INT32_MIN), std::max<int64_t>(top - kMargin, INT32_MIN),
            std::min<int64_t>(right + kMargin, int64_t{INT32_MAX} + 1),
            std::min<int64_t>(bottom + kMargin, int64_t{INT32_MAX} + 1)};
  }
  // The area is judged at scale 1 before any rendering work is done.
  if (auto why = RenderAreaProblem(area, 1, sizeAdvice)) {
    *problem = *why;
    return std::nullopt;
  }
  Image picture = RenderMapArea(editor, area, 1, RenderLayers::kAll);
  for (const MarkedArea& m : marks)
    if (m.area.Overlaps({area.left, area.top, area.right, area.bottom})) Outline(picture, area, 1, m);
  std::vector<uint8_t> png = EncodePngRgba(picture.rgba.data(), picture.width, picture.height);
  // An empty encoding is treated as a failure to encode.
  if (png.empty()) {
    *problem = "the picture could not be encoded";
    return std::nullopt;
  }
  return png;
}

}  // namespace kelmar
