#include "editor/builtin_images.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "editor/assets/builtin_shapes.h"
#include "editor/editor.h"
#include "platform/decode.h"

namespace kelmar {

namespace {

// The bytes are generated with the program, so a failure here is a broken
// build, not a user problem: stop loudly rather than draw with empty images.
Image DecodeBuiltin(const uint8_t* data, size_t size, const char* what) {
  std::optional<Image> image = DecodePng(data, size);
  if (!image) {
    std::fprintf(stderr, "built-in image %s does not decode\n", what);
    std::abort();
  }
  return std::move(*image);
}

}  // namespace

void LoadBuiltinImages(Editor& editor) {
  editor.gridImage = DecodeBuiltin(kGridPng, kGridPngSize, "grid");
  editor.linesImage = DecodeBuiltin(kLinesPng, kLinesPngSize, "lines");
  if (!CutFrames(editor.linesImage, 16, 16, kOutlineFrames)) {
    std::fprintf(stderr, "built-in outline sheet has the wrong size\n");
    std::abort();
  }
}

}  // namespace kelmar
