// Shared test helpers: a ready editor, synthetic textures, temporary folders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/image.h"
#include "tests/support/temp_dir.h"  // TempDir, for the tests

namespace kelmar {

// A w x h image of one colour.
Image SolidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

// An editor as start-up leaves it, without a window: built-in images loaded,
// a catalogue of the given names (each a 64 x 64 texture of its own colour,
// TestTextureColor(i)), empty map lists, the brush on the first texture.
// workDir is left empty; tests that save or load set it to a TempDir.
Editor MakeTestEditor(const std::vector<std::string>& textureNames = {"brick", "moss", "lamp"});

// The distinct opaque colour of synthetic texture i, as 0xRRGGBB.
uint32_t TestTextureColor(int index);
// Synthetic texture i: 64 x 64 of TestTextureColor(i).
Image TestTexture(int index);

// Reads a whole file as bytes ("" when missing).
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& bytes);

// A character device that discards what is written, for output tests. As
// root it is a private node made in `folder`, so that a regression replacing
// the device with a file cannot take the system's /dev/null with it; other
// users cannot replace /dev/null and get it itself.
std::string NullDeviceIn(const std::string& folder);

}  // namespace kelmar
