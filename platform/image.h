// An RGBA picture, optionally cut into equal frames taken row by row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelmar {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first

  // Frames: cells of frameWidth x frameHeight, frame n at column n % across,
  // row n / across. An image that was never cut has one frame: itself.
  int frameWidth = 0;
  int frameHeight = 0;
  int frameCount = 1;

  const uint8_t* PixelAt(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // A texel to write: forgets the kept opacity answer (FrameZeroOpaque).
  uint8_t* PixelAt(int x, int y) {
    keptOpacity.known = false;
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }

  // FrameZeroOpaque's answer and the pixel buffer and sizes it was worked
  // out for; a change to any of those makes it work the answer out again.
  struct KeptOpacity {
    bool known = false;
    bool opaque = false;
    const uint8_t* pixels = nullptr;
    size_t bytes = 0;
    int width = 0, height = 0, frameWidth = 0, frameHeight = 0;
  };
  mutable KeptOpacity keptOpacity;
};

// The size of one frame: the frame size once cut, else the whole image.
inline int FrameWidth(const Image& image) { return image.frameWidth > 0 ? image.frameWidth : image.width; }
inline int FrameHeight(const Image& image) { return image.frameHeight > 0 ? image.frameHeight : image.height; }

// Largest width or height any decoder accepts; bigger images are not textures.
constexpr int kMaxImageSide = 16384;

// A transparent image of the given size, one frame.
Image MakeImage(int width, int height);

// Cuts the image into `count` frames of frameWidth x frameHeight, row by row.
// Fails (and changes nothing) when the frames do not fit inside the image.
bool CutFrames(Image& image, int frameWidth, int frameHeight, int count);

// Top-left pixel of frame n inside the image (frame 0 when n is out of range).
void FrameOrigin(const Image& image, int frame, int& x, int& y);

// Whether frame 0 can be drawn and every one of its texels has alpha 255, so
// that drawn at alpha 1 it replaces every pixel it covers. The first answer
// is kept in the image and reused until its pixel buffer or sizes change or
// a texel is written through PixelAt; code that writes `rgba` in place after
// asking must not rely on the answer. Not for one image from two threads.
bool FrameZeroOpaque(const Image& image);

}  // namespace kelmar
