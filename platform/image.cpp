/*
 * Builds images, cuts them into frames, finds where a frame sits, and tells whether frame 0 is
 * fully opaque. CutFrames only rewrites the frame fields, and FrameOrigin and the scan read them
 * through FrameWidth and FrameHeight. FrameZeroOpaque keeps its answer in the image and scans
 * again only when the check below sees a change.
 */
#include "platform/image.h"

#include <algorithm>

namespace kelmar {

Image MakeImage(int width, int height) {
  Image image;
  // Negative sizes become 0, so the buffer is empty rather than a wrapped length.
  image.width = std::max(width, 0);
  image.height = std::max(height, 0);
  image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  image.frameWidth = image.width;
  image.frameHeight = image.height;
  image.frameCount = 1;
  return image;
}

bool CutFrames(Image& image, int frameWidth, int frameHeight, int count) {
  if (frameWidth <= 0 || frameHeight <= 0 || count <= 0) return false;
  if (frameWidth > image.width || frameHeight > image.height) return false;
  // A 64x32 image with 16x16 frames gives across 4 and down 2, so count 9 fails.
  const int across = image.width / frameWidth;
  const int down = image.height / frameHeight;
  // Compare in 64 bits: across * down may not fit in an int for tiny frames.
  if (static_cast<int64_t>(across) * down < count) return false;
  image.frameWidth = frameWidth;
  image.frameHeight = frameHeight;
  image.frameCount = count;
  return true;
}

void FrameOrigin(const Image& image, int frame, int& x, int& y) {
  x = 0;
  y = 0;
  const int fw = FrameWidth(image);
  if (frame < 0 || frame >= image.frameCount || fw <= 0) return;
  const int across = image.width / fw;
  if (across <= 0) return;
  // Frame 5 with across 4 and 16x16 frames gives x 16 and y 16.
  x = (frame % across) * fw;
  y = (frame / across) * FrameHeight(image);
}

namespace {

bool ScanFrameZero(const Image& image) {
  const int w = FrameWidth(image);
  const int h = FrameHeight(image);
  if (w <= 0 || h <= 0 || w > image.width || h > image.height) return false;
  if (image.width > (1 << 28)) return false;  // the canvas draws nothing of such an image
  // A buffer shorter than the sizes claim reads as not opaque instead of being read past its end.
  if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return false;
  // Frame 0 sits at the top-left corner whatever the frame count.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.PixelAt(0, y);
    uint8_t all = 255;
    // ANDing every alpha byte of the row leaves 255 only when each one is 255.
    for (int x = 0; x < w; ++x) all &= row[x * 4 + 3];
    if (all != 255) return false;
  }
  return true;
}

}  // namespace

bool FrameZeroOpaque(const Image& image) {
  Image::KeptOpacity& kept = image.keptOpacity;
  // Comparing the data pointer catches a swapped or reallocated buffer, but not bytes rewritten in
  // place.
  const bool same = kept.known && kept.pixels == image.rgba.data() && kept.bytes == image.rgba.size() &&
                    kept.width == image.width && kept.height == image.height &&
                    kept.frameWidth == image.frameWidth && kept.frameHeight == image.frameHeight;
  if (!same) kept = {true, ScanFrameZero(image), image.rgba.data(), image.rgba.size(), image.width, image.height,
                     image.frameWidth, image.frameHeight};
  return kept.opaque;
}

}  // namespace kelmar
