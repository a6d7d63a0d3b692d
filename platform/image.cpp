#include "platform/image.h"

#include <algorithm>

namespace kelmar {

Image MakeImage(int width, int height) {
  Image image;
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
  x = (frame % across) * fw;
  y = (frame / across) * FrameHeight(image);
}

}  // namespace kelmar
