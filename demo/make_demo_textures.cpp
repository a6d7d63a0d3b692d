// Writes the demo textures into a folder (default demo/textures), each in
// its own format, so the demo workspace exercises every decoder.
//   make_demo_textures [FOLDER]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo_textures.h"
#include "platform/encode.h"

using namespace kelmar;

namespace {

// Maps each DemoFormat to its encoder call; the closing empty return covers a value outside the
// enum, which main then reports as a failure.
std::vector<uint8_t> Encode(const Image& image, DemoFormat format) {
  switch (format) {
    case DemoFormat::kPng: return EncodePng(image);
    case DemoFormat::kJpeg: return EncodeJpeg(image, 90);
    case DemoFormat::kBmp24: return EncodeBmp(image, 24);
    case DemoFormat::kBmp32: return EncodeBmp(image, 32);
    case DemoFormat::kTga24: return EncodeTga(image, 24, false, false);
    case DemoFormat::kTga24Rle: return EncodeTga(image, 24, true, false);
    case DemoFormat::kTga32Rle: return EncodeTga(image, 32, true, false);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Paths are folder + "/" + name; the folder is not created here, so a missing one fails the
  // first open, caught by the check below.
  const std::string folder = argc > 1 ? argv[1] : "demo/textures";
  for (const DemoTexture& texture : DemoTextures()) {
    const std::vector<uint8_t> bytes = Encode(texture.paint(), texture.format);
    const std::string path = folder + "/" + texture.fileName;
    // trunc replaces an existing file of the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Stops at the first failure with status 1; files already written stay.
    if (bytes.empty() || !out.flush()) {
      std::fprintf(stderr, "make_demo_textures: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  }
  return 0;
}
