// Whether an image's frame 0 is fully opaque, remembered per image: such a
// frame drawn at alpha 1 replaces every pixel it covers, whatever lay there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/image.h"

namespace kelmar {

// Answers are kept for as long as the object lives; the images must not
// change meanwhile (the map drawing keeps one for a frame).
class OpaqueFrames {
 public:
  bool operator()(const Image* image) {
    if (image == nullptr) return false;
    auto [it, inserted] = known_.try_emplace(image, false);
    if (inserted) it->second = Scan(*image);
    return it->second;
  }

 private:
  static bool Scan(const Image& image) {
    const int w = image.frameWidth > 0 ? image.frameWidth : image.width;
    const int h = image.frameHeight > 0 ? image.frameHeight : image.height;
    if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0 || image.width > (1 << 28)) return false;
    if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return false;
    int fx = 0, fy = 0;
    FrameOrigin(image, 0, fx, fy);
    if (fx < 0 || fy < 0 || fx + w > image.width || fy + h > image.height) return false;
    for (int y = fy; y < fy + h; ++y) {
      const uint8_t* p = image.PixelAt(fx, y);
      for (int x = 0; x < w; ++x)
        if (p[x * 4 + 3] != 255) return false;
    }
    return true;
  }
  std::unordered_map<const Image*, bool> known_;
};

}  // namespace kelmar
