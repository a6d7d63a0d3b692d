/*
 * Test helpers that build images and files: solid-colour images, per-index texture colours passed
 * as the image source of the test catalogue and editor, binary whole-file read and write, and a
 * discard device made inside a folder when running as root.
 */
#include "tests/support/test_editor.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "catalogue/catalogue.h"
#include "tests/support/catalogue_fixture.h"

namespace kelmar {

Image SolidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Image image = MakeImage(w, h);
  // Moves one RGBA pixel at a time; i + 3 < size keeps every write inside the buffer, and an empty
  // image runs no step.
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    image.rgba[i] = r;
    image.rgba[i + 1] = g;
    image.rgba[i + 2] = b;
    image.rgba[i + 3] = a;
  }
  return image;
}

uint32_t TestTextureColor(int index) {
  // 53, 97 and 151 are prime to 200, so every channel alone differs for the
  // first 200 textures; the +40 keeps them clear of black.
  const uint32_t i = static_cast<uint32_t>(index);
  // Each channel stays in 40..239, one byte, so the shifts below never overlap; index 0 gives 40,
  // 110, 180, that is 0x286EB4.
  const uint32_t r = 40 + (i * 53) % 200;
  const uint32_t g = 40 + (i * 97 + 70) % 200;
  const uint32_t b = 40 + (i * 151 + 140) % 200;
  return (r << 16) | (g << 8) | b;
}

Image TestTexture(int index) {
  const uint32_t c = TestTextureColor(index);
  return SolidImage(64, 64, c >> 16, (c >> 8) & 0xFF, c & 0xFF);
}

Editor MakeTestEditor(const std::vector<std::string>& textureNames) {
  return EditorWith(MakeCatalogue(textureNames, TestTexture));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened and an empty one both give "".
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string NullDeviceIn(const std::string& folder) {
  if (::geteuid() != 0) return "/dev/null";
  const std::string path = folder + "/null-device";
  // mknod fails when the path already exists, so a second call on the same folder throws.
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    throw std::runtime_error("cannot make a null device in " + folder);
  return path;
}

}  // namespace kelmar
