// The built-in grid cell and outline sheet, decoded from embedded PNG bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kelmar {

struct Editor;

// PNG bytes generated at build time.
extern const uint8_t kGridPng[];
extern const size_t kGridPngSize;
extern const uint8_t kLinesPng[];
extern const size_t kLinesPngSize;

// Sets gridImage (one frame) and linesImage (28 frames of 16 x 16).
void LoadBuiltinImages(Editor& editor);

}  // namespace kelmar
