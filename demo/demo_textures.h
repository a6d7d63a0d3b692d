// The twelve demo textures: each a 64 x 64 picture painted procedurally, and
// the file (name and format) it is stored as in the demo workspace.
#pragma once
#include <vector>

#include "platform/image.h"

namespace kelmar {

enum class DemoFormat { kPng, kJpeg, kBmp24, kBmp32, kTga24, kTga24Rle, kTga32Rle };

struct DemoTexture {
  const char* fileName;
  DemoFormat format;
  Image (*paint)();
};

const std::vector<DemoTexture>& DemoTextures();

}  // namespace kelmar
